// Documents: their views, their files through the framework's archive, and the save prompt.
#include "platform/ui/CDocument.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/TerminationRequest.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

namespace {

CString FormatPrompt(UINT id, const CString& argument) {
    CString text = LoadResourceString(nullptr, id);
    std::size_t at = text.find("%1");
    if (at != CString::npos)
        text.replace(at, 2, argument);
    return text;
}

} // namespace

CDocument::CDocument() = default;

CDocument::~CDocument() {
    // Views outliving their document no longer point at it.
    for (CView* view : m_viewList)
        view->m_pDocument = nullptr;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCSTR title) {
    m_strTitle = title ? title : "";
    for (CView* view : m_viewList)
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->OnUpdateFrameTitle(TRUE);
}

void CDocument::SetPathName(LPCSTR path, BOOL addToRecent) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path ? path : "", error);
    m_strPathName = error ? CString(path ? path : "") : full.lexically_normal().string();
    SetTitle(std::filesystem::path(m_strPathName).filename().string().c_str());
    if (addToRecent)
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(m_strPathName.c_str());
}

void CDocument::AddView(CView* view) {
    if (!view || std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end())
        return;
    m_viewList.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
    auto it = std::find(m_viewList.begin(), m_viewList.end(), view);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    view->m_pDocument = nullptr;
    // A document without views goes away with its last view.
    if (m_viewList.empty() && m_bAutoDelete)
        OnCloseDocument();
}

POSITION CDocument::GetFirstViewPosition() const {
    return m_viewList.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<UINT_PTR>(1));
}

CView* CDocument::GetNextView(POSITION& position) const {
    auto index = reinterpret_cast<UINT_PTR>(position);
    if (index == 0 || index > m_viewList.size()) {
        position = nullptr;
        return nullptr;
    }
    CView* view = *std::next(m_viewList.begin(), static_cast<long>(index - 1));
    position = index < m_viewList.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return view;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
    // A copy: a view may close itself while it updates.
    std::list<CView*> views = m_viewList;
    for (CView* view : views)
        if (view != sender && std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end())
            view->OnUpdate(sender, hint, hintObject);
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR path) {
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        ReportSaveLoadException(path, &error, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(TRUE);
    try {
        CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        Serialize(archive);
        archive.Close();
    } catch (const CException& e) {
        DeleteContents();
        ReportSaveLoadException(path, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR path) {
    // Written beside the file it replaces and moved over it at the end, so a failed save leaves the old
    // file; a link stays a link, and the file keeps its permissions and owner.
    FileReplacement replacement;
    CFile file;
    CFileException error;
    if (!file.OpenReplacement(path, replacement, &error)) {
        ReportSaveLoadException(path, &error, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    try {
        CArchive archive(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        Serialize(archive);
        archive.Close();
        file.Flush();
        file.Close();
    } catch (const CException& e) {
        file.Abort();
        replacement.Abandon();
        ReportSaveLoadException(path, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    if (!replacement.Commit()) {
        const CFileException moved(CFileException::OsErrorToException(static_cast<LONG>(GetLastError())),
                                   static_cast<LONG>(GetLastError()), path);
        ReportSaveLoadException(path, &moved, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    if (const CString notice = TakeFileReplacementNotice(); !notice.empty()) {
        // Saved all the same: the content is safe, and who may read it is the user's to look at.
        if (qrt::ui::IsProgramEnding())
            std::fprintf(stderr, "%s\n", notice.c_str());
        else
            AfxMessageBox(notice.c_str(), MB_OK | MB_ICONINFORMATION);
    }
    return TRUE;
}

void CDocument::OnCloseDocument() {
    // Closing the frames removes the views; the document must not delete itself on the way.
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    while (!m_viewList.empty()) {
        CView* view = m_viewList.front();
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && frame->m_hWnd)
            frame->DestroyWindow();
        else if (view->m_hWnd)
            view->DestroyWindow();
        if (!m_viewList.empty() && m_viewList.front() == view)
            RemoveView(view);
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

void CDocument::DeleteContents() {}

BOOL CDocument::SaveModified() {
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName.empty() ? m_strTitle : m_strPathName;
    if (name.empty())
        name = LoadResourceString(nullptr, AFX_IDS_UNTITLED);
    switch (AfxMessageBox(FormatPrompt(AFX_IDP_ASK_TO_SAVE, name), MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
    // Other frames of the document keep it open; the last one asks to save.
    for (CView* view : m_viewList)
        if (CFrameWnd* other = view->GetParentFrame(); other && other != frame)
            return TRUE;
    return SaveModified();
}

BOOL CDocument::DoSave(LPCSTR path, BOOL replace) {
    CString target = path ? CString(path) : CString();
    if (target.empty()) {
        CWinApp* app = AfxGetApp();
        target = m_strPathName.empty() ? m_strTitle : m_strPathName;
        if (!app || !app->DoPromptFileName(target, AFX_IDS_SAVEFILE, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                                           FALSE, m_pDocTemplate))
            return FALSE;
    }
    if (!OnSaveDocument(target.c_str()))
        return FALSE;
    if (replace)
        SetPathName(target.c_str());
    return TRUE;
}

BOOL CDocument::DoFileSave() {
    if (m_strPathName.empty())
        return DoSave(nullptr);
    return DoSave(m_strPathName.c_str());
}

void CDocument::ReportSaveLoadException(LPCSTR path, const std::exception* error, BOOL, UINT defaultPrompt) {
    CString text = LoadResourceString(nullptr, defaultPrompt);
    if (error && error->what() && *error->what())
        text += "\n" + CString(error->what());
    else if (path)
        text += "\n" + CString(path);
    AfxMessageBox(text, MB_ICONEXCLAMATION, defaultPrompt);
}

BOOL CDocument::OnCmdMsg(UINT id, int code, void* extra) {
    if (CCmdTarget::OnCmdMsg(id, code, extra))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(id, code, extra);
}

void CDocument::OnFileClose() {
    if (!SaveModified())
        return;
    OnCloseDocument();
}

void CDocument::OnFileSave() {
    DoFileSave();
}

void CDocument::OnFileSaveAs() {
    DoSave(nullptr);
}
