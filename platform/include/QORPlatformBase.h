// Platform stand-in: result codes, interface identifiers, the COM-like base interface,
// the reference-counted sharable base and the reporting routines.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <new>

// The platform is its own shared library: its symbols stay visible so that every module of a
// process shares one intern table, one trace and one dictionary.
#define QORPLATFORM_API __attribute__((visibility("default")))
// A member of an exported class that only the platform's own code calls: not exported.
#define QORPLATFORM_INTERNAL __attribute__((visibility("hidden")))

typedef int32_t HRESULT;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

struct GUID
{
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// {00000000-0000-0000-C000-000000000046}
constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown
{
public:
  virtual HRESULT QueryInterface(const GUID& iIID, void** oPtr) = 0;
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;

protected:
  ~IUnknown() = default;
};

// Reference-counted base of every shared platform and library object. A new object holds one
// reference, its creator's; the last Release destroys it through the virtual destructor.
class QORPLATFORM_API QOROmxSharable : public IUnknown
{
public:
  QOROmxSharable() : _refCount(1) {}
  // A copy is a new object: it starts with its own single reference.
  QOROmxSharable(const QOROmxSharable&) : IUnknown(), _refCount(1) {}
  QOROmxSharable& operator=(const QOROmxSharable&) { return *this; }

  HRESULT QueryInterface(const GUID& iIID, void** oPtr) override;
  unsigned long AddRef() override;
  unsigned long Release() override;
  virtual unsigned int Hash() const;
  virtual int Cmp(const QOROmxSharable* iOther) const;
  // Inline: a derived object's destruction makes no call for its base.
  virtual ~QOROmxSharable() = default;

  static void* operator new(std::size_t iSize);
  static void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept;
  // Sized: the memory pool needs the size back (the size of the most derived class).
  static void operator delete(void* iPtr, std::size_t iSize) noexcept;

  unsigned long GetRefCount() const { return _refCount.load(std::memory_order_acquire); }

private:
  std::atomic<unsigned long> _refCount;
};

namespace QOROmx
{
namespace Internals
{
// Fatal report of an empty handle in use; does not return.
[[noreturn]] QORPLATFORM_API void NullPointerAssertion();

// References the new pointer, releases the old one, stores the new one.
template <class T>
inline void SetComPtr(T*& ioSlot, T* iNew)
{
  if (iNew)
    iNew->AddRef();
  T* old = ioSlot;
  ioSlot = iNew;
  if (old)
    old->Release();
}

// Moves a counted pointer: the slot takes iFrom's reference and releases its old one; iFrom
// is left empty. Moving a slot onto itself changes nothing.
template <class T>
inline void MoveComPtr(T*& ioSlot, T*& ioFrom) noexcept
{
  if (&ioSlot == &ioFrom)
    return;
  T* old = ioSlot;
  ioSlot = ioFrom;
  ioFrom = nullptr;
  if (old)
    old->Release();
}
} // namespace Internals
} // namespace QOROmx

// Out of memory. An operation that returns HRESULT returns E_OUTOFMEMORY when memory runs out
// in its own work; every other operation (constructors, value and container operations, calls
// without a result) ends in OutOfMemory(). No C++ exception leaves a platform or library call.
class QORPLATFORM_API QOROmxMemoryManager
{
public:
  // Fatal report; does not return. The first caller runs the program's handler, or else writes
  // "Fatal error: out of memory" to stderr and aborts; a thread that runs out meanwhile waits
  // for the process to end. It allocates nothing.
  [[noreturn]] static void OutOfMemory();

  // A program's own end of the process on OutOfMemory (a handler that returns gets the default
  // end). Set it before other threads start; returns the previous one.
  typedef void (*OutOfMemoryHandler)();
  static OutOfMemoryHandler SetOutOfMemoryHandler(OutOfMemoryHandler iHandler);

  // Test hook: when set, the platform asks it before each allocation of its own (the memory
  // pool's values and shared objects, interned texts, key-value blocks); true makes that
  // allocation fail as if memory had run out.
  typedef bool (*AllocationTestHook)(std::size_t iSize);
  static void SetAllocationTestHook(AllocationTestHook iHook);
  static bool TestAllocationFails(std::size_t iSize)
  {
    AllocationTestHook hook = _testHook.load(std::memory_order_relaxed);
    return hook && hook(iSize);
  }

private:
  static std::atomic<AllocationTestHook> _testHook;
};

namespace QOROmx
{
namespace Internals
{
// Runs iWork, whose standard-library allocations may throw, for an operation that has no result
// to report with: running out of memory there is the fatal report.
template <class F>
inline void OrOutOfMemory(F&& iWork)
{
  try
  {
    iWork();
  }
  catch (const std::bad_alloc&)
  {
    QOROmxMemoryManager::OutOfMemory();
  }
}

// For a caller that cannot pass it on (its own failures mean bad data): E_OUTOFMEMORY becomes
// the fatal report, any other result is returned.
inline HRESULT OutOfMemoryIsFatal(HRESULT iResult)
{
  if (iResult == E_OUTOFMEMORY)
    QOROmxMemoryManager::OutOfMemory();
  return iResult;
}
} // namespace Internals
} // namespace QOROmx

// Counted pointer to a sharable object; Attach takes over a reference without adding one.
template <class T>
class QOROmxComPtr
{
public:
  QOROmxComPtr() = default;
  QOROmxComPtr(T* iPtr) : _p(iPtr) { if (_p) _p->AddRef(); }
  QOROmxComPtr(const QOROmxComPtr& iOther) : _p(iOther._p) { if (_p) _p->AddRef(); }
  QOROmxComPtr(QOROmxComPtr&& iOther) noexcept : _p(iOther._p) { iOther._p = nullptr; }
  ~QOROmxComPtr() { if (_p) _p->Release(); }
  QOROmxComPtr& operator=(const QOROmxComPtr& iOther) { QOROmx::Internals::SetComPtr(_p, iOther._p); return *this; }
  QOROmxComPtr& operator=(QOROmxComPtr&& iOther) noexcept
  {
    QOROmx::Internals::MoveComPtr(_p, iOther._p);
    return *this;
  }
  QOROmxComPtr& operator=(T* iPtr) { QOROmx::Internals::SetComPtr(_p, iPtr); return *this; }
  void Attach(T* iPtr) { T* old = _p; _p = iPtr; if (old) old->Release(); }
  T* Detach() { T* p = _p; _p = nullptr; return p; }
  T* Get() const { return _p; }
  T* operator->() const { return _p; }
  T& operator*() const { return *_p; }
  explicit operator bool() const { return _p != nullptr; }
  bool operator==(const QOROmxComPtr& iOther) const { return _p == iOther._p; }

private:
  T* _p = nullptr;
};

// Reporting. An assertion report writes file and line to stderr and the trace and returns;
// a fatal error prints its message with file and line and aborts.
QORPLATFORM_API void __OmyAssertionFailed(const char* iFile, int iLine);
[[noreturn]] QORPLATFORM_API void QORFatalError(const char* iText, const void* iArg1, const void* iArg2,
                                                const void* iArg3, const char* iFile, int iLine);
QORPLATFORM_API void QORSysLogAbend(const char* iText);
QORPLATFORM_API const char* QORGetEnv(const char* iName);

// Counters of the non-fatal reports, so that tests can see them happen.
namespace QORPlatformDiagnostics
{
QORPLATFORM_API int AssertionCount();
QORPLATFORM_API int AbendCount();
QORPLATFORM_API const char* LastAbendText();
QORPLATFORM_API void ResetCounts();
// When false, assertion reports and abends go only to the trace and the counters, not stderr.
QORPLATFORM_API void SetReportToStderr(bool iOn);
} // namespace QORPlatformDiagnostics
