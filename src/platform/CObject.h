// The framework's object base: run-time class information, a process-wide class registry for dynamic
// creation by class name (what lets an archive name the class of a stored object), and the macros with
// which the suite's classes declare themselves dynamic, creatable or serialisable.
//
// Every IMPLEMENT_DYNAMIC/IMPLEMENT_DYNCREATE/IMPLEMENT_SERIAL registers its class when the shared object
// that holds it is loaded and withdraws it when that object is unloaded, so a plug-in's classes are found
// by name exactly while the plug-in is in memory. The registry itself lives in qrtplatform, of which the
// process has one copy.
#pragma once

#include "platform/Types.h"

class CArchive;
class CObject;

// Marks a schema under which older schemas are also read; the object asks for the stored one with
// CArchive::GetObjectSchema. The flag is never written: only the low 16 bits of a schema reach a file.
#define VERSIONABLE_SCHEMA (0x80000000u)

// The schema of a class that is dynamic or creatable but not serialisable.
#define QRT_NOT_SERIAL_SCHEMA (0xFFFFu)

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    // A new default-constructed object of the class, owned by the caller; null when not creatable.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The registered class of that exact (case-sensitive) name, or null.
    static CRuntimeClass* FromName(LPCSTR lpszClassName);
    // A new object of the named class, or null when no creatable class has that name.
    static CObject* CreateObject(LPCSTR lpszClassName);

    // The class part of a new-class record: 16-bit schema, 16-bit name length, the name.
    void Store(CArchive& ar) const;
    // Reads that record; returns the registered class of the name read (null when there is none) and the
    // schema as stored.
    static CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);
};

// Keeps one class in the registry for as long as it lives; IMPLEMENT_DYNAMIC and its kin make one static
// instance per class. A name registered twice (the same source built into two shared objects) resolves to
// the first registration still alive.
class CRuntimeClassRegistration {
public:
    explicit CRuntimeClassRegistration(const CRuntimeClass* pClass);
    ~CRuntimeClassRegistration();
    CRuntimeClassRegistration(const CRuntimeClassRegistration&) = delete;
    CRuntimeClassRegistration& operator=(const CRuntimeClassRegistration&) = delete;

private:
    const CRuntimeClass* m_pClass;
};

#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass*>(&class_name::class##class_name))

class CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    // Stores the object's state into a storing archive or replaces it from a loading one.
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const {}

    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    // The base has no state; copies are for derived classes that define what copying means.
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define DECLARE_DYNAMIC(class_name)                                                                          \
public:                                                                                                      \
    static const CRuntimeClass class##class_name;                                                            \
    static CRuntimeClass* GetThisClass() { return const_cast<CRuntimeClass*>(&class##class_name); }          \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                        \
    DECLARE_DYNAMIC(class_name)                                                                              \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name)                                                                           \
    DECLARE_DYNCREATE(class_name)                                                                            \
    friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define QRT_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                             \
    const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)),  \
                                                         wSchema, pfnNew,                                    \
                                                         &base_class_name::class##base_class_name};          \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                                     \
        return RUNTIME_CLASS(class_name);                                                                    \
    }                                                                                                        \
    static const CRuntimeClassRegistration qrtClassRegistration_##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                       \
    QRT_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, QRT_NOT_SERIAL_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                     \
    CObject* class_name::CreateObject() {                                                                    \
        return new class_name;                                                                               \
    }                                                                                                        \
    QRT_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, QRT_NOT_SERIAL_SCHEMA, &class_name::CreateObject)

// wSchema may carry VERSIONABLE_SCHEMA. The source that uses it includes platform/CArchive.h.
#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                               \
    CObject* class_name::CreateObject() {                                                                    \
        return new class_name;                                                                               \
    }                                                                                                        \
    QRT_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, &class_name::CreateObject)              \
    [[maybe_unused]] CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                  \
        pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                            \
        return ar;                                                                                           \
    }
