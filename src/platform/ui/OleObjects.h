// The kinds of object a container can insert: servers of the suite register themselves in the classes
// part of the registry (as an installer or the server's first start would), and the insert-object dialog
// lists them.
//
// Usage rules:
// - A server registers under "CLSID\{class}": its name as the default value, "ProgID", "Insertable",
//   "LocalServer32" (the program to start) and "DefaultExtension" (the ending of its files); and under
//   its ProgID: the name, "CLSID" and "Insertable". A user who may not write the classes keeps what an
//   installer wrote.
// - The container starts the program with kEmbeddingSwitch, the channel's name and the object's file
//   (OleInPlace.h). An empty file asks for a new object, which the server saves into that file; the
//   container takes the file in each time the server saves it.
#pragma once

#include <vector>

#include "platform/Types.h"

class CWnd;

namespace qrt::ui {

struct InsertableServer {
    CString classId; // "{...}"
    CString progId;
    CString name;    // as the user sees it
    CString program; // started with kEmbeddingSwitch
    CString extension; // ".zzr"
};

// FALSE when the registry could not be written.
BOOL RegisterInsertableServer(const InsertableServer& server);
// The registered servers whose objects can be inserted, by name.
std::vector<InsertableServer> InsertableServers();
// The registered insertable server of a ProgID; FALSE when there is none.
BOOL FindInsertableServer(const CString& progId, InsertableServer& server);

// The dialog that lists the insertable servers for the user to choose from.
class COleInsertDialog {
public:
    explicit COleInsertDialog(CWnd* parent = nullptr) : m_pParent(parent) {}
    // IDOK when a server was chosen (GetSelection), IDCANCEL otherwise.
    INT_PTR DoModal();
    const InsertableServer& GetSelection() const { return m_selection; }

private:
    CWnd* m_pParent;
    InsertableServer m_selection;
};

} // namespace qrt::ui
