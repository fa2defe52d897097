// The registry on SQLite. Keys are rows of `keys` (a tree by parent id; the hives are rows with parent
// 0), values rows of `vals`; names are stored as given together with a folded copy that carries the
// case-insensitive uniqueness and the enumeration order. One connection per process, guarded by one
// lock; open handles are entries of a table under the same lock.
#include "platform/Registry.h"
#include "platform/RegistryTransaction.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/InstalledComponents.h"
#include "platform/SpecialFolders.h"

namespace {

// Key names are limited like Win32's (255 characters; bytes here, as every size of this API is in
// bytes), value names likewise (16383).
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
// A writer waits this long for another process's transaction before SQLite reports busy, and a busy
// transaction is retried this many times: writes are short, so this only runs out when a process hangs
// inside a transaction.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kBusyRetries = 20;

// SQLite's own busy handler backs off to 100 ms sleeps, so a writer can lose the lock to a busier one
// again and again; short even waits give every writer its turn.
int WaitBriefly(void*, int count) {
    constexpr int kWaitMs = 1;
    if (count * kWaitMs >= kBusyTimeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
    return 1;
}

constexpr DWORD kGenericAll = 0x10000000;
constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kGenericRead = 0x80000000;
constexpr DWORD kMaximumAllowed = 0x02000000;

constexpr std::array<const char*, 4> kHiveNames = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                   "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// An SQLite failure inside a registry operation; turned into a system error code at the API boundary.
struct SqlError {
    int code;
};

struct KeyHandle {
    sqlite3_int64 keyId;
    REGSAM access;
};

std::recursive_mutex g_guard; // guards everything below
sqlite3* g_db = nullptr;
pid_t g_dbPid = 0;
bool g_componentsChecked = false;
std::array<sqlite3_int64, 4> g_hiveIds{};
std::map<const char*, sqlite3_stmt*> g_statements;
// Key numbers by the key they were looked up from and their folded path (see FindPath).
std::map<std::pair<sqlite3_int64, std::string>, sqlite3_int64> g_foundPaths;
std::map<UINT_PTR, KeyHandle> g_handles;
UINT_PTR g_nextHandle = 0x1000;

std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

REGSAM NormalizeAccess(REGSAM access) {
    if (access & (kGenericAll | kMaximumAllowed))
        access |= KEY_ALL_ACCESS;
    if (access & kGenericRead)
        access |= KEY_READ;
    if (access & kGenericWrite)
        access |= KEY_WRITE;
    return access;
}

LONG ErrorFromSql(int code, bool writing) {
    switch (code & 0xFF) {
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_BADDB;
    case SQLITE_CANTOPEN:
        return ERROR_CANTOPEN;
    default:
        return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// --- statements -------------------------------------------------------------------------------------

// A cached prepared statement, reset when the scope ends. Steps throw SqlError.
class Query {
public:
    explicit Query(const char* sql) {
        auto it = g_statements.find(sql);
        if (it != g_statements.end()) {
            m_stmt = it->second;
        } else {
            int rc = sqlite3_prepare_v3(g_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
            if (rc != SQLITE_OK)
                throw SqlError{rc};
            g_statements[sql] = m_stmt;
        }
    }
    ~Query() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int index, sqlite3_int64 value) {
        Check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Query& Bind(int index, std::string_view text) {
        Check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query& BindBlob(int index, const void* data, size_t size) {
        static const BYTE empty = 0;
        Check(sqlite3_bind_blob64(m_stmt, index, size ? data : &empty, size, SQLITE_TRANSIENT));
        return *this;
    }
    Query& BindNull(int index) {
        Check(sqlite3_bind_null(m_stmt, index));
        return *this;
    }
    // True while a row is available.
    bool Step() {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw SqlError{rc};
    }
    void Run() {
        while (Step()) {
        }
    }
    sqlite3_int64 Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string Text(int column) const {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }
    std::vector<BYTE> Blob(int column) const {
        auto* p = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, column));
        return p ? std::vector<BYTE>(p, p + sqlite3_column_bytes(m_stmt, column)) : std::vector<BYTE>();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK)
            throw SqlError{rc};
    }
    sqlite3_stmt* m_stmt = nullptr;
};

void Exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(g_db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        throw SqlError{rc};
}

bool IsBusy(int code) {
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

// Runs body inside one transaction, retried while another process holds the database. The body returns
// a system error code: a write commits on ERROR_SUCCESS and rolls back otherwise; a read (one consistent
// snapshot) always commits.
// Every call runs at least one transaction: its statements are kept prepared like the others.
void Control(const char* sql) {
    Query(sql).Run();
}

// Transactions open inside RegTransaction's (under g_guard): each becomes a savepoint of it, which its
// own failure rolls back.
int g_transactionDepth = 0;

template <class Body> LONG Transaction(bool writing, Body&& body) {
    if (g_transactionDepth > 0) {
        Control("SAVEPOINT nested");
        LONG result = ERROR_SUCCESS;
        try {
            result = body();
        } catch (const SqlError&) {
            sqlite3_exec(g_db, "ROLLBACK TO nested", nullptr, nullptr, nullptr);
            sqlite3_exec(g_db, "RELEASE nested", nullptr, nullptr, nullptr);
            throw;
        }
        if (writing && result != ERROR_SUCCESS)
            Control("ROLLBACK TO nested");
        Control("RELEASE nested");
        return result;
    }
    for (int attempt = 0;; ++attempt) {
        try {
            Control(writing ? "BEGIN IMMEDIATE" : "BEGIN");
            LONG result = body();
            Control(writing && result != ERROR_SUCCESS ? "ROLLBACK" : "COMMIT");
            return result;
        } catch (const SqlError& e) {
            // Fails harmlessly when it was BEGIN that failed: then no transaction is open.
            if (sqlite3_get_autocommit(g_db) == 0)
                sqlite3_exec(g_db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (IsBusy(e.code) && attempt < kBusyRetries)
                continue;
            return ErrorFromSql(e.code, writing);
        }
    }
}

template <class Body> LONG WriteTransaction(Body&& body) {
    return Transaction(true, std::forward<Body>(body));
}

template <class Body> LONG ReadTransaction(Body&& body) {
    return Transaction(false, std::forward<Body>(body));
}

// --- volatile keys ----------------------------------------------------------------------------------

std::string BootId() {
    static const std::string id = [] {
        std::string text;
        if (FILE* f = std::fopen("/proc/sys/kernel/random/boot_id", "r")) {
            char buffer[64] = {};
            if (std::fgets(buffer, sizeof buffer, f))
                text = buffer;
            std::fclose(f);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }();
    return id;
}

// Start time (clock ticks after boot) of a running process, or nothing when it is gone or a zombie.
std::optional<unsigned long long> ProcessStartTime(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return std::nullopt;
    char buffer[1024];
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    // The command name may hold blanks and parentheses: the fields after it start past the last ')'.
    const char* p = std::strrchr(buffer, ')');
    if (!p)
        return std::nullopt;
    char state = 0;
    unsigned long long start = 0;
    // Fields 3 (state) to 22 (start time).
    if (std::sscanf(p + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &state, &start) != 2)
        return std::nullopt;
    if (state == 'Z' || state == 'X' || state == 'x')
        return std::nullopt;
    return start;
}

const std::string& OwnerOfThisProcess() {
    static std::string owner;
    static pid_t ownerPid = 0;
    if (ownerPid != getpid()) {
        ownerPid = getpid();
        auto start = ProcessStartTime(ownerPid);
        owner = BootId() + "/" + std::to_string(ownerPid) + "/" + std::to_string(start.value_or(0));
    }
    return owner;
}

bool OwnerAlive(const std::string& owner) {
    if (owner == OwnerOfThisProcess())
        return true;
    size_t first = owner.find('/');
    size_t second = owner.find('/', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    if (owner.substr(0, first) != BootId())
        return false;
    pid_t pid = static_cast<pid_t>(std::strtol(owner.c_str() + first + 1, nullptr, 10));
    unsigned long long start = std::strtoull(owner.c_str() + second + 1, nullptr, 10);
    auto running = ProcessStartTime(pid);
    return running && *running == start;
}

const char* const kDeleteSubtreeValues =
    "DELETE FROM vals WHERE key IN (WITH RECURSIVE sub(id) AS (VALUES(?1) UNION ALL "
    "SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) SELECT id FROM sub)";
const char* const kDeleteSubtreeKeys =
    "DELETE FROM keys WHERE id IN (WITH RECURSIVE sub(id) AS (VALUES(?1) UNION ALL "
    "SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) SELECT id FROM sub)";

void DeleteSubtree(sqlite3_int64 id) {
    Query(kDeleteSubtreeValues).Bind(1, id).Run();
    Query(kDeleteSubtreeKeys).Bind(1, id).Run();
}

// The owners of volatile keys whose processes have ended. Steps throw SqlError.
std::vector<std::string> DeadOwners() {
    std::vector<std::string> dead;
    Query owners("SELECT DISTINCT owner FROM keys WHERE owner IS NOT NULL");
    while (owners.Step()) {
        std::string owner = owners.Text(0);
        if (!OwnerAlive(owner))
            dead.push_back(owner);
    }
    return dead;
}

// Deletes the volatile keys (with their subtrees) of the given ended processes.
LONG SweepOwners(const std::vector<std::string>& dead) {
    if (dead.empty())
        return ERROR_SUCCESS;
    return WriteTransaction([&] {
        for (const auto& owner : dead) {
            std::vector<sqlite3_int64> roots;
            {
                Query keys("SELECT id FROM keys WHERE owner = ?1");
                keys.Bind(1, owner);
                while (keys.Step())
                    roots.push_back(keys.Int(0));
            }
            for (auto id : roots)
                DeleteSubtree(id);
        }
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

// Deletes the volatile keys (with their subtrees) of processes that have ended.
LONG SweepDeadVolatileKeys() {
    std::vector<std::string> dead;
    try {
        dead = DeadOwners();
    } catch (const SqlError& e) {
        return ErrorFromSql(e.code, false);
    }
    return SweepOwners(dead);
}

// --- database ---------------------------------------------------------------------------------------

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    class TEXT NOT NULL DEFAULT '',
    owner TEXT,
    UNIQUE(parent, fold));
CREATE INDEX IF NOT EXISTS keys_owner ON keys(owner) WHERE owner IS NOT NULL;
CREATE TABLE IF NOT EXISTS vals(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, fold));
CREATE INDEX IF NOT EXISTS vals_order ON vals(key, id);
)sql";

CString RegistryFolder() {
    return GetWindowsFolder();
}

// Creates the folder and its missing parents; new folders are private to the user.
bool MakeFolders(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

void CloseDatabase() {
    for (auto& [sql, stmt] : g_statements)
        sqlite3_finalize(stmt);
    g_statements.clear();
    g_foundPaths.clear();
    sqlite3_close_v2(g_db);
    g_db = nullptr;
}

// The write-ahead log is moved into the database only when it grows past 1000 pages or the last
// connection closes, and processes end without closing theirs: the first registration alone leaves a
// log that every later opening would read whole. A large log is emptied here when no one else is using
// the database (otherwise it is left for later).
void TruncateLargeLog() {
    constexpr off_t kLargeLogBytes = 256 * 1024;
    struct stat st {};
    if (stat((RegistryFolder() + "/registry.db-wal").c_str(), &st) != 0 || st.st_size < kLargeLogBytes)
        return;
    sqlite3_busy_handler(g_db, nullptr, nullptr);
    sqlite3_wal_checkpoint_v2(g_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_handler(g_db, WaitBriefly, nullptr);
}

bool SchemaMade() {
    Query schema(
        "SELECT count(*) FROM sqlite_master WHERE name IN ('keys', 'keys_owner', 'vals', 'vals_order')");
    return schema.Step() && schema.Int(0) == 4;
}

// The hives' key numbers; false when one of them or the default user's hive is missing.
bool FindHives() {
    Query find("SELECT fold, id FROM keys WHERE parent = 0");
    size_t found = 0;
    while (find.Step()) {
        for (size_t i = 0; i < kHiveNames.size(); ++i)
            if (find.Text(0) == kHiveNames[i]) {
                g_hiveIds[i] = find.Int(1);
                ++found;
            }
    }
    if (found != kHiveNames.size())
        return false;
    Query user("SELECT 1 FROM keys WHERE parent = ?1 AND fold = '.DEFAULT'");
    user.Bind(1, g_hiveIds[3]);
    return user.Step();
}

LONG OpenDatabase() {
    if (g_db && g_dbPid == getpid())
        return ERROR_SUCCESS;
    if (g_db) {
        // A connection must not be used across fork: the child drops the parent's without closing it.
        g_statements.clear();
        g_db = nullptr;
    }
    g_foundPaths.clear();
    std::string folder = RegistryFolder();
    if (!MakeFolders(folder))
        return ERROR_PATH_NOT_FOUND;
    std::string path = folder + "/registry.db";
    int rc = sqlite3_open_v2(path.c_str(), &g_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc != SQLITE_OK) {
        if (g_db)
            sqlite3_close_v2(g_db);
        g_db = nullptr;
        return ERROR_CANTOPEN;
    }
    g_dbPid = getpid();
    sqlite3_busy_handler(g_db, WaitBriefly, nullptr);
    LONG result = ERROR_SUCCESS;
    for (int attempt = 0;; ++attempt) {
        try {
            Exec("PRAGMA journal_mode=WAL");
            Exec("PRAGMA synchronous=NORMAL");
            break;
        } catch (const SqlError& e) {
            if (IsBusy(e.code) && attempt < kBusyRetries)
                continue;
            result = ErrorFromSql(e.code, true);
            break;
        }
    }
    // Made once: every later start only finds the schema and the hives, without taking the write lock.
    bool ready = false;
    if (result == ERROR_SUCCESS)
        result = ReadTransaction([&ready] {
            ready = SchemaMade() && FindHives();
            return static_cast<LONG>(ERROR_SUCCESS);
        });
    if (result == ERROR_SUCCESS && !ready) {
        result = WriteTransaction([] {
            if (!SchemaMade())
                Exec(kSchema);
            // Inserted only when missing: an ignored insert still takes a key number, a write that
            // would cost every start a commit.
            for (size_t i = 0; i < kHiveNames.size(); ++i) {
                Query("INSERT INTO keys(parent, name, fold) SELECT 0, ?1, ?1 "
                      "WHERE NOT EXISTS (SELECT 1 FROM keys WHERE parent = 0 AND fold = ?1)")
                    .Bind(1, kHiveNames[i])
                    .Run();
                Query find("SELECT id FROM keys WHERE parent = 0 AND fold = ?1");
                find.Bind(1, kHiveNames[i]);
                if (!find.Step())
                    return static_cast<LONG>(ERROR_BADDB);
                g_hiveIds[i] = find.Int(0);
            }
            // The default user's hive always exists below HKEY_USERS.
            Query("INSERT INTO keys(parent, name, fold) SELECT ?1, '.Default', '.DEFAULT' "
                  "WHERE NOT EXISTS (SELECT 1 FROM keys WHERE parent = ?1 AND fold = '.DEFAULT')")
                .Bind(1, g_hiveIds[3])
                .Run();
            return static_cast<LONG>(ERROR_SUCCESS);
        });
    }
    if (result != ERROR_SUCCESS) {
        CloseDatabase();
        return result;
    }
    return ERROR_SUCCESS;
}

// Opens the database on first use; the caller holds g_guard. The first opening in a process also
// registers the installed components when this database has not seen them yet.
LONG Database() {
    LONG result = OpenDatabase();
    if (result == ERROR_SUCCESS && !g_componentsChecked) {
        g_componentsChecked = true;
        RegisterInstalledComponents(false);
        TruncateLargeLog();
    }
    return result;
}

// --- handles and paths ------------------------------------------------------------------------------

std::optional<KeyHandle> LookupHandle(HKEY key) {
    auto value = reinterpret_cast<UINT_PTR>(key);
    if (value >= 0x80000000u && value <= 0x80000003u)
        return KeyHandle{g_hiveIds[value - 0x80000000u], KEY_ALL_ACCESS};
    auto it = g_handles.find(value);
    if (it == g_handles.end())
        return std::nullopt;
    return it->second;
}

HKEY NewHandle(sqlite3_int64 id, REGSAM access) {
    UINT_PTR value = g_nextHandle;
    g_nextHandle += 4;
    g_handles[value] = KeyHandle{id, NormalizeAccess(access)};
    return reinterpret_cast<HKEY>(value);
}

bool KeyExists(sqlite3_int64 id) {
    Query q("SELECT 1 FROM keys WHERE id = ?1");
    q.Bind(1, id);
    return q.Step();
}

// Splits a key path into its names. A path may end in one backslash; an empty name elsewhere (a leading
// backslash, two in a row) is a bad path. A name longer than a key's may be is refused, but where the
// caller only looks a key up (overlong given): one stored by hand in the database must still be found, so
// that it can be read and deleted; the caller then answers for a missing one as for a refused name.
LONG SplitPath(LPCSTR path, std::vector<std::string>& names, bool* overlong = nullptr) {
    names.clear();
    if (!path || !*path)
        return ERROR_SUCCESS;
    std::string_view rest(path);
    if (rest.back() == '\\')
        rest.remove_suffix(1);
    for (;;) {
        size_t slash = rest.find('\\');
        std::string_view name = rest.substr(0, slash);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        if (name.size() > kMaxKeyName) {
            if (!overlong)
                return ERROR_INVALID_PARAMETER;
            *overlong = true;
        }
        names.emplace_back(name);
        if (slash == std::string_view::npos)
            return ERROR_SUCCESS;
        rest.remove_prefix(slash + 1);
    }
}

// Whether a key is volatile; nothing when it does not exist.
std::optional<bool> KeyIsVolatile(sqlite3_int64 id) {
    Query q("SELECT owner IS NOT NULL FROM keys WHERE id = ?1");
    q.Bind(1, id);
    if (!q.Step())
        return std::nullopt;
    return q.Int(0) != 0;
}

std::optional<sqlite3_int64> FindChild(sqlite3_int64 parent, std::string_view name) {
    Query q("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    q.Bind(1, parent).Bind(2, Fold(name));
    if (!q.Step())
        return std::nullopt;
    return q.Int(0);
}

// The common entry of every call: opens the database and resolves the handle. Returns the error for
// a closed database or an unknown handle; a handle whose key was deleted gives ERROR_KEY_DELETED.
LONG Enter(HKEY key, KeyHandle& handle) {
    if (LONG result = Database(); result != ERROR_SUCCESS)
        return result;
    auto found = LookupHandle(key);
    if (!found)
        return ERROR_INVALID_HANDLE;
    handle = *found;
    return ERROR_SUCCESS;
}

// Enter for a call that needs rights on the handle: ERROR_ACCESS_DENIED when the handle lacks one.
LONG Enter(HKEY key, KeyHandle& handle, REGSAM needed) {
    if (LONG rc = Enter(key, handle); rc != ERROR_SUCCESS)
        return rc;
    return (handle.access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Enter for a call on a subkey path: also splits the path and sweeps the volatile keys of ended
// processes away, so that the path is looked up among live keys only.
LONG EnterPath(HKEY key, LPCSTR subKey, KeyHandle& parent, std::vector<std::string>& names,
               bool* overlong = nullptr) {
    if (LONG rc = Enter(key, parent); rc != ERROR_SUCCESS)
        return rc;
    if (LONG rc = SplitPath(subKey, names, overlong); rc != ERROR_SUCCESS)
        return rc;
    return SweepDeadVolatileKeys();
}

// The key at the end of names below from, inside a transaction: ERROR_KEY_DELETED when from is gone,
// ERROR_FILE_NOT_FOUND when a name on the way is missing.
// A key found once is found again by its number: keys never move or change their names and their
// numbers are never reused, so while the number exists it is the key at that path (and its ancestors
// exist too, since a deletion takes the whole subtree).
LONG FindPath(sqlite3_int64 from, const std::vector<std::string>& names, sqlite3_int64& id) {
    constexpr size_t kMaxFoundPaths = 1024;
    std::pair<sqlite3_int64, std::string> path{from, {}};
    for (const auto& name : names)
        (path.second += Fold(name)) += '\\';
    if (auto it = g_foundPaths.find(path); it != g_foundPaths.end()) {
        if (KeyExists(it->second)) {
            id = it->second;
            return ERROR_SUCCESS;
        }
        g_foundPaths.erase(it);
    }
    if (!KeyExists(from))
        return ERROR_KEY_DELETED;
    id = from;
    for (const auto& name : names) {
        auto child = FindChild(id, name);
        if (!child)
            return ERROR_FILE_NOT_FOUND;
        id = *child;
    }
    if (!names.empty()) {
        if (g_foundPaths.size() >= kMaxFoundPaths)
            g_foundPaths.clear();
        g_foundPaths.emplace(std::move(path), id);
    }
    return ERROR_SUCCESS;
}

LONG CopyName(const std::string& text, LPSTR buffer, LPDWORD size) {
    if (!size)
        return ERROR_INVALID_PARAMETER;
    if (!buffer || text.size() + 1 > *size)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *size = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// Reports a value's type and bytes the Win32 way: size query, short buffer, copy.
LONG CopyData(DWORD storedType, const std::vector<BYTE>& bytes, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = storedType;
    if (!size)
        return ERROR_SUCCESS;
    DWORD capacity = *size;
    *size = static_cast<DWORD>(bytes.size());
    if (!data)
        return ERROR_SUCCESS;
    if (bytes.size() > capacity)
        return ERROR_MORE_DATA;
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

template <class Body> LONG Guarded(Body&& body) {
    try {
        std::lock_guard lock(g_guard);
        return body();
    } catch (const SqlError& e) {
        return ErrorFromSql(e.code, false);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_INVALID_FUNCTION;
    }
}

// --- saving a branch --------------------------------------------------------------------------------

void AppendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void AppendBranch(std::string& out, sqlite3_int64 id, const std::string& path) {
    out += "K ";
    AppendQuoted(out, path);
    out += '\n';
    {
        Query cls("SELECT class FROM keys WHERE id = ?1");
        cls.Bind(1, id);
        if (cls.Step() && !cls.Text(0).empty()) {
            out += "C ";
            AppendQuoted(out, cls.Text(0));
            out += '\n';
        }
    }
    {
        Query values("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
        values.Bind(1, id);
        while (values.Step()) {
            out += "V ";
            AppendQuoted(out, values.Text(0));
            out += ' ' + std::to_string(static_cast<DWORD>(values.Int(1))) + ' ';
            auto bytes = values.Blob(2);
            if (bytes.empty())
                out += '-';
            for (BYTE b : bytes) {
                static const char digits[] = "0123456789abcdef";
                out += digits[b >> 4];
                out += digits[b & 15];
            }
            out += '\n';
        }
    }
    std::vector<std::pair<sqlite3_int64, std::string>> children;
    {
        Query sub("SELECT id, name FROM keys WHERE parent = ?1 AND owner IS NULL ORDER BY fold");
        sub.Bind(1, id);
        while (sub.Step())
            children.emplace_back(sub.Int(0), sub.Text(1));
    }
    for (auto& [child, name] : children)
        AppendBranch(out, child, path.empty() ? name : path + "\\" + name);
}

} // namespace

// --- the calls --------------------------------------------------------------------------------------

LONG RegTransaction(const std::function<LONG()>& body) {
    return Guarded([&]() -> LONG {
        if (LONG rc = Database(); rc != ERROR_SUCCESS)
            return rc;
        if (g_transactionDepth > 0)
            return body();
        return WriteTransaction([&]() -> LONG {
            struct Depth {
                Depth() { ++g_transactionDepth; }
                ~Depth() { --g_transactionDepth; }
            } inside;
            // What body raises ends it as a failure would: rolled back, not left open.
            try {
                return body();
            } catch (const SqlError&) {
                throw;
            } catch (const std::bad_alloc&) {
                return static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
            } catch (...) {
                return static_cast<LONG>(ERROR_INVALID_FUNCTION);
            }
        });
    });
}

CString GetRegistryDatabasePath() {
    return RegistryFolder() + "/registry.db";
}

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return Guarded([&]() -> LONG {
        KeyHandle parent{};
        std::vector<std::string> names;
        bool overlong = false;
        if (LONG rc = Enter(key, parent); rc != ERROR_SUCCESS)
            return rc;
        if (LONG rc = SplitPath(subKey, names, &overlong); rc != ERROR_SUCCESS)
            return rc;
        // Opening is the most frequent call: the volatile keys of ended processes are looked for in
        // the same transaction as the path, and swept away (then the path looked up again) when found.
        for (bool sweep = true;; sweep = false) {
            std::vector<std::string> dead;
            LONG rc = ReadTransaction([&]() -> LONG {
                if (sweep && !(dead = DeadOwners()).empty())
                    return ERROR_SUCCESS;
                sqlite3_int64 id = 0;
                if (LONG rc = FindPath(parent.keyId, names, id); rc != ERROR_SUCCESS)
                    return overlong && rc == ERROR_FILE_NOT_FOUND ? static_cast<LONG>(ERROR_INVALID_PARAMETER) : rc;
                *result = NewHandle(id, access);
                return ERROR_SUCCESS;
            });
            if (rc != ERROR_SUCCESS || dead.empty())
                return rc;
            if (rc = SweepOwners(dead); rc != ERROR_SUCCESS)
                return rc;
        }
    });
}

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPCSTR keyClass, DWORD options, REGSAM access,
                    const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return Guarded([&]() -> LONG {
        KeyHandle parent{};
        std::vector<std::string> names;
        if (LONG rc = EnterPath(key, subKey, parent, names); rc != ERROR_SUCCESS)
            return rc;
        const bool makeVolatile = (options & REG_OPTION_VOLATILE) != 0;
        sqlite3_int64 id = 0;
        bool created = false;
        LONG rc = WriteTransaction([&]() -> LONG {
            created = false;
            auto parentVolatile = KeyIsVolatile(parent.keyId);
            if (!parentVolatile)
                return ERROR_KEY_DELETED;
            id = parent.keyId;
            for (const auto& name : names) {
                if (auto child = FindChild(id, name)) {
                    id = *child;
                    parentVolatile = KeyIsVolatile(id);
                    continue;
                }
                if (*parentVolatile && !makeVolatile)
                    return ERROR_CHILD_MUST_BE_VOLATILE;
                Query insert("INSERT INTO keys(parent, name, fold, class, owner) VALUES(?1, ?2, ?3, ?4, ?5)");
                insert.Bind(1, id).Bind(2, name).Bind(3, Fold(name)).Bind(4, keyClass ? keyClass : "");
                if (makeVolatile)
                    insert.Bind(5, OwnerOfThisProcess());
                else
                    insert.BindNull(5);
                insert.Run();
                id = sqlite3_last_insert_rowid(g_db);
                parentVolatile = makeVolatile;
                created = true;
            }
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS)
            return rc;
        *result = NewHandle(id, access);
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key) {
    return Guarded([&]() -> LONG {
        auto value = reinterpret_cast<UINT_PTR>(key);
        if (value >= 0x80000000u && value <= 0x80000003u)
            return ERROR_SUCCESS;
        return g_handles.erase(value) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

LONG RegFlushKey(HKEY key) {
    return Guarded([&]() -> LONG {
        KeyHandle handle{};
        if (LONG rc = Enter(key, handle); rc != ERROR_SUCCESS)
            return rc;
        // A checkpoint syncs the write-ahead log first, so every committed change is then on disk.
        int rc = sqlite3_wal_checkpoint_v2(g_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return rc == SQLITE_OK || IsBusy(rc) ? static_cast<LONG>(ERROR_SUCCESS) : ErrorFromSql(rc, true);
    });
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    return Guarded([&]() -> LONG {
        KeyHandle handle{};
        if (LONG rc = Enter(key, handle, KEY_QUERY_VALUE); rc != ERROR_SUCCESS)
            return rc;
        return ReadTransaction([&]() -> LONG {
            Query q("SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
            q.Bind(1, handle.keyId).Bind(2, Fold(valueName ? valueName : ""));
            if (!q.Step())
                return KeyExists(handle.keyId) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
            return CopyData(static_cast<DWORD>(q.Int(0)), q.Blob(1), type, data, size);
        });
    });
}

LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    std::string name = valueName ? valueName : "";
    if (name.size() > kMaxValueName)
        return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LONG {
        KeyHandle handle{};
        if (LONG rc = Enter(key, handle, KEY_SET_VALUE); rc != ERROR_SUCCESS)
            return rc;
        return WriteTransaction([&]() -> LONG {
            if (!KeyExists(handle.keyId))
                return ERROR_KEY_DELETED;
            // Rewriting keeps the row, and with it the value's place in the enumeration and its name's case.
            Query("INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                  "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data")
                .Bind(1, handle.keyId)
                .Bind(2, name)
                .Bind(3, Fold(name))
                .Bind(4, type)
                .BindBlob(5, data, size)
                .Run();
            return ERROR_SUCCESS;
        });
    });
}

LONG RegDeleteValue(HKEY key, LPCSTR valueName) {
    return Guarded([&]() -> LONG {
        KeyHandle handle{};
        if (LONG rc = Enter(key, handle, KEY_SET_VALUE); rc != ERROR_SUCCESS)
            return rc;
        return WriteTransaction([&]() -> LONG {
            if (!KeyExists(handle.keyId))
                return ERROR_KEY_DELETED;
            Query("DELETE FROM vals WHERE key = ?1 AND fold = ?2")
                .Bind(1, handle.keyId)
                .Bind(2, Fold(valueName ? valueName : ""))
                .Run();
            return sqlite3_changes(g_db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    });
}

LONG RegDeleteKey(HKEY key, LPCSTR subKey) {
    return Guarded([&]() -> LONG {
        KeyHandle parent{};
        std::vector<std::string> names;
        bool overlong = false;
        if (LONG rc = EnterPath(key, subKey, parent, names, &overlong); rc != ERROR_SUCCESS)
            return rc;
        return WriteTransaction([&]() -> LONG {
            sqlite3_int64 id = 0;
            if (LONG rc = FindPath(parent.keyId, names, id); rc != ERROR_SUCCESS)
                return overlong && rc == ERROR_FILE_NOT_FOUND ? static_cast<LONG>(ERROR_INVALID_PARAMETER) : rc;
            // The hives themselves, and keys with subkeys, are not deleted.
            Query children("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
            children.Bind(1, id);
            if (children.Step())
                return ERROR_ACCESS_DENIED;
            for (auto hive : g_hiveIds)
                if (id == hive)
                    return ERROR_ACCESS_DENIED;
            DeleteSubtree(id);
            return ERROR_SUCCESS;
        });
    });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass,
                  LPDWORD classSize, FILETIME*) {
    return Guarded([&]() -> LONG {
        KeyHandle handle{};
        if (LONG rc = Enter(key, handle, KEY_ENUMERATE_SUB_KEYS); rc != ERROR_SUCCESS)
            return rc;
        if (index == 0)
            if (LONG rc = SweepDeadVolatileKeys(); rc != ERROR_SUCCESS)
                return rc;
        return ReadTransaction([&]() -> LONG {
            if (!KeyExists(handle.keyId))
                return ERROR_KEY_DELETED;
            Query q("SELECT name, class FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
            q.Bind(1, handle.keyId).Bind(2, index);
            if (!q.Step())
                return ERROR_NO_MORE_ITEMS;
            if (LONG rc = CopyName(q.Text(0), name, nameSize); rc != ERROR_SUCCESS)
                return rc;
            if (keyClass || classSize)
                return CopyName(q.Text(1), keyClass, classSize);
            return ERROR_SUCCESS;
        });
    });
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD dataSize) {
    return Guarded([&]() -> LONG {
        KeyHandle handle{};
        if (LONG rc = Enter(key, handle, KEY_QUERY_VALUE); rc != ERROR_SUCCESS)
            return rc;
        return ReadTransaction([&]() -> LONG {
            if (!KeyExists(handle.keyId))
                return ERROR_KEY_DELETED;
            Query q("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
            q.Bind(1, handle.keyId).Bind(2, index);
            if (!q.Step())
                return ERROR_NO_MORE_ITEMS;
            if (LONG rc = CopyName(q.Text(0), name, nameSize); rc != ERROR_SUCCESS)
                return rc;
            return CopyData(static_cast<DWORD>(q.Int(1)), q.Blob(2), type, data, dataSize);
        });
    });
}

LONG RegQueryInfoKey(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys,
                     LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                     LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                     FILETIME*) {
    return Guarded([&]() -> LONG {
        KeyHandle handle{};
        if (LONG rc = Enter(key, handle, KEY_QUERY_VALUE); rc != ERROR_SUCCESS)
            return rc;
        if (LONG rc = SweepDeadVolatileKeys(); rc != ERROR_SUCCESS)
            return rc;
        return ReadTransaction([&]() -> LONG {
            Query self("SELECT class FROM keys WHERE id = ?1");
            self.Bind(1, handle.keyId);
            if (!self.Step())
                return ERROR_KEY_DELETED;
            if (keyClass || classSize)
                if (LONG rc = CopyName(self.Text(0), keyClass, classSize); rc != ERROR_SUCCESS)
                    return rc;
            Query keys("SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0), "
                       "ifnull(max(length(CAST(class AS BLOB))), 0) FROM keys WHERE parent = ?1");
            keys.Bind(1, handle.keyId);
            keys.Step();
            Query vals("SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0), "
                       "ifnull(max(length(data)), 0) FROM vals WHERE key = ?1");
            vals.Bind(1, handle.keyId);
            vals.Step();
            auto put = [](LPDWORD out, sqlite3_int64 v) {
                if (out)
                    *out = static_cast<DWORD>(v);
            };
            put(subKeys, keys.Int(0));
            put(maxSubKeyLength, keys.Int(1));
            put(maxClassLength, keys.Int(2));
            put(values, vals.Int(0));
            put(maxValueNameLength, vals.Int(1));
            put(maxValueLength, vals.Int(2));
            put(securityDescriptorSize, 0);
            return ERROR_SUCCESS;
        });
    });
}

LONG RegSaveKey(HKEY key, LPCSTR fileName, const SECURITY_ATTRIBUTES*) {
    if (!fileName || !*fileName)
        return ERROR_INVALID_PARAMETER;
    std::string text;
    LONG rc = Guarded([&]() -> LONG {
        KeyHandle handle{};
        if (LONG rc = Enter(key, handle); rc != ERROR_SUCCESS)
            return rc;
        constexpr REGSAM needed = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
        if ((handle.access & needed) != needed)
            return ERROR_PRIVILEGE_NOT_HELD;
        if (LONG rc = SweepDeadVolatileKeys(); rc != ERROR_SUCCESS)
            return rc;
        return ReadTransaction([&]() -> LONG {
            if (!KeyExists(handle.keyId))
                return ERROR_KEY_DELETED;
            text = "QRTREG 1\n";
            AppendBranch(text, handle.keyId, "");
            return ERROR_SUCCESS;
        });
    });
    if (rc != ERROR_SUCCESS)
        return rc;
    // A new file only, never through a link, readable by the user alone: it may hold scrambled secrets.
    int fd = open(fileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return static_cast<LONG>(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            LONG error = static_cast<LONG>(n < 0 ? ErrorFromErrno(errno) : ERROR_WRITE_FAULT);
            close(fd);
            unlink(fileName);
            return error;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        unlink(fileName);
        return ERROR_WRITE_FAULT;
    }
    return ERROR_SUCCESS;
}

CStringArray RegSubKeyNames(HKEY root, const char* path) {
    CStringArray names;
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    // Room for the longest name there, so that one stored by hand beyond a key name's limit is listed
    // rather than taken for the end of the list.
    DWORD longest = 0;
    RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
    std::vector<char> name(std::max<DWORD>(longest, kMaxKeyName) + 1);
    for (DWORD index = 0;; ++index) {
        DWORD size = static_cast<DWORD>(name.size());
        if (RegEnumKeyEx(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name.data(), size);
    }
    RegCloseKey(key);
    return names;
}
