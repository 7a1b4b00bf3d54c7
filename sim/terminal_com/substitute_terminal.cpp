// The substitute control: a hand-built interface table whose methods are the SDK's calls to the
// terminal of a TerminalFolder that the last open reached.
#include "sim/terminal_com/substitute_terminal.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "attendance/terminal/win32/bstr_text.h"
#include "attendance/terminal/win32/terminal_sdk.h"
#include "platform/win32/wide_text.h"
#include "sim/terminal/terminal_folder.h"

namespace sim {
namespace {

using attendance::LinkKind;
using attendance::SdkMethodOf;
using attendance::SdkTableEntry;
using attendance::TerminalCall;
using sim::EnrolmentMode;
using sim::SimulatedDevice;
using Table = std::array<SdkTableEntry, attendance::kTerminalSdkTableSize>;

// Counts objects from constructor to destructor. The server reports that it can be unloaded only
// while this is 0, and the count is atomic because objects may be made and released on different
// threads.
std::atomic<long> live_terminals{0};

// The interface pointer handed out: what a caller reads the table from, and the way back to the
// object.
class SubstituteTerminal;
// The table pointer must stay the first member: a COM caller takes the first pointer-sized value
// at the interface address as the address of the method table. The owner behind it is private to
// this code.
struct Face {
  const SdkTableEntry* table;
  SubstituteTerminal* owner;
};

// An input argument as the call log writes it.
std::string ArgumentText(LONG value) {
  return std::to_string(value);
}
// VARIANT_BOOL is a short, so it needs its own overload; otherwise it would convert to LONG and be
// logged as a number. Any value but 0 reads as true, though COM's own true is -1.
std::string ArgumentText(VARIANT_BOOL value) {
  return value != VARIANT_FALSE ? "true" : "false";
}
std::string ArgumentText(BSTR value) {
  return "\"" + attendance::Utf8FromBstr(value) + "\"";
}

// Reference-counted object behind one interface pointer. It starts with one reference held by its
// creator and deletes itself when the last one is released, so it must be made with new. The
// device pointer is borrowed from the folder member and never deleted here.
class SubstituteTerminal {
 public:
  // Only the address of the table is kept, so the table has to outlive the object; the static one
  // from SubstituteTable does.
  SubstituteTerminal(const Table& table, std::string folder, std::wstring call_log)
      : face_{table.data(), this}, folder_(std::move(folder)), call_log_(std::move(call_log)) {
    ++live_terminals;
  }
  ~SubstituteTerminal() { --live_terminals; }
  // A copy would carry a face that still names the first object as its owner.
  SubstituteTerminal(const SubstituteTerminal&) = delete;
  SubstituteTerminal& operator=(const SubstituteTerminal&) = delete;

  // Valid only for the pointer given by Interface(), because `self` is taken to be the address of
  // a Face. Every table method starts this way to get from the raw pointer to the object.
  static SubstituteTerminal& From(void* self) { return *static_cast<Face*>(self)->owner; }
  void* Interface() { return &face_; }
  // OpenSerialLink, OpenNetworkLink or OpenUsbLink: reaches the terminal answering `link`.
  bool Open(const attendance::TerminalLink& link, std::int32_t baud_rate) {
    // Cleared first, so that if Find throws over a bad file or a clash, later calls do not reach
    // the terminal of an earlier open.
    current_ = nullptr;
    current_ = folder_.Find(link);
    // When the terminal is found but refuses the open, it stays current. Later calls then still go
    // to that device, and its own answers decide.
    return current_ != nullptr && current_->OpenLink(link, baud_rate);
  }
  // Appends the call as received to the call log, when there is one.
  template <typename... Arguments>
  void Received(TerminalCall call, Arguments... arguments) {
    if (call_log_.empty()) return;
    std::string line(attendance::TerminalCallName(call));
    line += "(";
    // Naming the vector's type lets this compile for a call with no arguments too, which gives
    // "()". Port 1, machine 5 and baud 9600 give "(1, 5, 9600)" after the call's name.
    const std::vector<std::string> texts = {ArgumentText(arguments)...};
    for (std::size_t i = 0; i < texts.size(); ++i) line += (i == 0 ? "" : ", ") + texts[i];
    line += ")\n";
    // The file is opened for appending and closed again on each call, so earlier lines are kept
    // and a line is written out before the call itself runs. Binary mode keeps the line end a
    // single \n.
    std::ofstream(std::filesystem::path(call_log_), std::ios::binary | std::ios::app) << line;
  }
  // The terminal the last open reached; none after CloseLink.
  sim::SimulatedDevice* Current() { return current_; }
  void Unlink() { current_ = nullptr; }

  ULONG AddRef() { return ++references_; }
  ULONG Release() {
    // The count is taken into a local because the object may be gone after the delete, when
    // reading the member would be undefined.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  // The address of this member is the interface pointer callers hold, so it must not move while
  // the object lives.
  Face face_;
  std::atomic<ULONG> references_{1};
  TerminalFolder folder_;
  std::wstring call_log_;
  sim::SimulatedDevice* current_ = nullptr;
};

// Leaves `text` as this thread's error information, for the caller's GetErrorInfo.
HRESULT FailWith(const std::string& text) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    // SetDescription takes a pointer to non-const text, so the description needs a writable string
    // of its own.
    std::wstring description = platform::win32::Wide(text);
    create->SetGUID(attendance::kTerminalSdkInterfaceId);
    create->SetDescription(description.data());
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      // SetErrorInfo takes its own reference, so both local ones are released. If any step here
      // fails, the caller still gets E_FAIL, only without a text.
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return E_FAIL;
}

// Runs one call and gives its boolean as the 16-bit result; no exception crosses COM.
template <typename Operation>
HRESULT Answer(void* self, VARIANT_BOOL* result, Operation operation) {
  // Checked before the operation runs, so a call that cannot deliver its answer does not change
  // the terminal.
  if (result == nullptr) return E_POINTER;
  try {
    *result = operation(SubstituteTerminal::From(self)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (const std::bad_alloc&) {
    // This handler has to come before the general one, since std::bad_alloc is itself a
    // std::exception. It also avoids building an error text when memory has run out.
    return E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    // The exception's text, such as a bad terminal file with its line, becomes the description the
    // caller can fetch. The result argument is left as it was.
    return FailWith(error.what());
  }
}

// The same for a call to the terminal the last open reached; false when none is.
template <typename Operation>
HRESULT AnswerLinked(void* self, VARIANT_BOOL* result, Operation operation) {
  return Answer(self, result, [&](SubstituteTerminal& t) {
    SimulatedDevice* device = t.Current();
    // The null test comes first and stops the operation from using a missing device. With no
    // terminal the caller gets S_OK and VARIANT_FALSE: a call that was answered with no, not a
    // call that failed.
    return device != nullptr && operation(*device);
  });
}

// The array's size is deduced, so the text and number variants can share this with 9 and 11
// outputs.
template <std::size_t count>
bool AnyNull(const std::array<LONG*, count>& outputs) {
  for (LONG* output : outputs)
    if (output == nullptr) return true;
  return false;
}

// The six date and time parts of a punch into the caller's outputs.
void PutTime(const attendance::PunchTime& time, const std::array<LONG*, 6>& parts) {
  // The order of these values must match that of `parts`, which callers give as year to second.
  // The pointers are not tested here; both callers do so with AnyNull beforehand.
  const std::array values{time.year, time.month, time.day, time.hour, time.minute, time.second};
  for (std::size_t i = 0; i < parts.size(); ++i) *parts[i] = values[i];
}

HRESULT STDMETHODCALLTYPE QueryInterface(void* self, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // All three ids are answered with the same pointer, which also keeps the COM rule that asking
  // for IUnknown gives one identity per object. For any other id the output is set to null along
  // with the error.
  if (iid != IID_IUnknown && iid != IID_IDispatch && iid != attendance::kTerminalSdkInterfaceId) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The pointer given out counts as a new reference, which the caller has to release.
  SubstituteTerminal::From(self).AddRef();
  *object = self;
  return S_OK;
}

ULONG STDMETHODCALLTYPE AddRef(void* self) {
  return SubstituteTerminal::From(self).AddRef();
}

ULONG STDMETHODCALLTYPE Release(void* self) {
  return SubstituteTerminal::From(self).Release();
}

// Typed by the arguments the slot's method takes, so that a 32-bit stdcall caller's stack is
// restored; the slots nobody here knows take the interface pointer alone.
template <typename... Arguments>
HRESULT STDMETHODCALLTYPE NotImplemented(void*, Arguments...) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE OpenSerialLink(void* self, LONG port, LONG machine, LONG baud,
                                         VARIANT_BOOL* result) {
  // Logging comes before the check of the result pointer, so the log also holds calls that end in
  // E_POINTER.
  SubstituteTerminal::From(self).Received(TerminalCall::kOpenSerialLink, port, machine, baud);
  return Answer(self, result, [&](SubstituteTerminal& t) {
    // The link takes machine before port, the reverse of this method's arguments. Both are LONG,
    // so the compiler would not notice a swap.
    return t.Open({LinkKind::kSerial, machine, "", port}, baud);
  });
}

HRESULT STDMETHODCALLTYPE OpenNetworkLink(void* self, BSTR address, LONG port,
                                          VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kOpenNetworkLink, address, port);
  return Answer(self, result, [&](SubstituteTerminal& t) {
    // The network call carries no machine number and no baud rate, so both are passed as 0. The
    // terminal is found by address and port.
    return t.Open({LinkKind::kNetwork, 0, attendance::Utf8FromBstr(address), port}, 0);
  });
}

HRESULT STDMETHODCALLTYPE OpenUsbLink(void* self, LONG machine, VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kOpenUsbLink, machine);
  return Answer(self, result, [&](SubstituteTerminal& t) {
    return t.Open({LinkKind::kUsb, machine, "", 0}, 0);
  });
}

HRESULT STDMETHODCALLTYPE PostConnectCall(void* self, LONG machine, LONG value,
                                          VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kPostConnectCall, machine, value);
  return AnswerLinked(self, result,
                      [&](SimulatedDevice& d) { return d.PostConnectCall(machine, value); });
}

HRESULT STDMETHODCALLTYPE SetDeviceEnabled(void* self, LONG machine, VARIANT_BOOL enabled,
                                           VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kSetDeviceEnabled, machine, enabled);
  return AnswerLinked(self, result, [&](SimulatedDevice& d) {
    // Comparing with VARIANT_FALSE turns any nonzero value into true, not only COM's -1.
    return d.SetDeviceEnabled(machine, enabled != VARIANT_FALSE);
  });
}

HRESULT STDMETHODCALLTYPE ReadStatus(void* self, LONG machine, LONG item, LONG* value,
                                     VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kReadStatus, machine, item);
  if (value == nullptr) return E_POINTER;
  return AnswerLinked(self, result, [&](SimulatedDevice& d) {
    const std::optional<std::int32_t> status = d.ReadStatus(machine, item);
    // The output is written only when the terminal gave a status. Otherwise the caller's value
    // stays as it was and the boolean result is false.
    if (status) *value = *status;
    return status.has_value();
  });
}

HRESULT STDMETHODCALLTYPE LoadAttendanceLog(void* self, LONG machine, VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kLoadAttendanceLog, machine);
  return AnswerLinked(self, result,
                      [&](SimulatedDevice& d) { return d.LoadAttendanceLog(machine); });
}

HRESULT STDMETHODCALLTYPE UsesTextEnrolment(void* self, LONG machine, VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kUsesTextEnrolment, machine);
  return AnswerLinked(self, result,
                      [&](SimulatedDevice& d) { return d.UsesTextEnrolment(machine); });
}

// The extras a terminal delivers beside a record are 0 here; the in/out one is left as it came.
HRESULT STDMETHODCALLTYPE NextRecordText(void* self, LONG machine, BSTR* enrolment, LONG* extra1,
                                         LONG* extra2, LONG* year, LONG* month, LONG* day,
                                         LONG* hour, LONG* minute, LONG* second, LONG* extra_inout,
                                         VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kNextRecordText, machine);
  // All nine number outputs are tested together before a punch is taken, so a null pointer cannot
  // cost the caller a record. The in/out one is tested too, though nothing is written to it.
  const std::array outputs{extra1, extra2, year, month, day, hour, minute, second, extra_inout};
  if (enrolment == nullptr || AnyNull(outputs)) return E_POINTER;
  *enrolment = nullptr;  // an [out] string: whatever the caller left there is not ours
  return AnswerLinked(self, result, [&](SimulatedDevice& d) {
    const auto punch = d.NextPunch(machine, EnrolmentMode::kText);
    // The end of the log is an ordinary false with S_OK. The string is null by then and the
    // numbers are untouched.
    if (!punch) return false;
    *extra1 = *extra2 = 0;
    // The string after this is made last; should making it throw, the output still holds the null
    // set above. Release hands the string over, and the caller frees it, as COM asks for [out]
    // strings.
    PutTime(punch->time, {year, month, day, hour, minute, second});
    *enrolment = attendance::BstrFromUtf8(punch->enrolment_text).Release();
    return true;
  });
}

HRESULT STDMETHODCALLTYPE NextRecordNumber(void* self, LONG machine, LONG* enrolment, LONG* extra1,
                                           LONG* extra2, LONG* year, LONG* month, LONG* day,
                                           LONG* hour, LONG* minute, LONG* second, LONG* extra3,
                                           LONG* extra4, VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kNextRecordNumber, machine);
  // Here each of the eleven outputs is written for a record, the four extras as 0, so each must be
  // a real pointer.
  const std::array outputs{enrolment, extra1, extra2, year,   month, day,
                           hour,      minute, second, extra3, extra4};
  if (AnyNull(outputs)) return E_POINTER;
  return AnswerLinked(self, result, [&](SimulatedDevice& d) {
    // The mode tells the device which form of reading the caller uses. The text variant passes
    // kText in the same place.
    const auto punch = d.NextPunch(machine, EnrolmentMode::kNumber);
    if (!punch) return false;
    *enrolment = punch->enrolment_number;
    *extra1 = *extra2 = *extra3 = *extra4 = 0;
    PutTime(punch->time, {year, month, day, hour, minute, second});
    return true;
  });
}

HRESULT STDMETHODCALLTYPE ClearAttendanceLog(void* self, LONG machine, VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kClearAttendanceLog, machine);
  return AnswerLinked(self, result,
                      [&](SimulatedDevice& d) { return d.ClearAttendanceLog(machine); });
}

HRESULT STDMETHODCALLTYPE PostDownloadCall(void* self, LONG machine, VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kPostDownloadCall, machine);
  return AnswerLinked(self, result,
                      [&](SimulatedDevice& d) { return d.PostDownloadCall(machine); });
}

HRESULT STDMETHODCALLTYPE CloseLink(void* self, VARIANT_BOOL* result) {
  SubstituteTerminal::From(self).Received(TerminalCall::kCloseLink);
  // Uses Answer rather than AnswerLinked because closing also has to unlink the object, which the
  // device alone cannot do.
  return Answer(self, result, [&](SubstituteTerminal& t) {
    SimulatedDevice* device = t.Current();
    if (device == nullptr) return false;
    // The answer is kept before the unlinking. If the device throws here, Unlink is not reached
    // and the terminal stays current, so the close can be tried again. After a close that
    // returned, even with false, a second one answers false.
    const bool closed = device->CloseLink();
    t.Unlink();
    return closed;
  });
}

template <typename Method>
SdkTableEntry Entry(Method method) {
  // The cast drops the method's signature so that methods of different types fit one table. A
  // caller must use each slot with the method's real type, which Place checks for the SDK's
  // operations.
  return reinterpret_cast<SdkTableEntry>(method);
}

// Puts an operation at its slot; the parameter's type holds it to the shared signature.
template <TerminalCall call>
void Place(Table& table, SdkMethodOf<call> method) {
  // The slot number comes from the shared call information, so it is not repeated here. The type
  // check cannot tell apart operations with equal signatures: LoadAttendanceLog and
  // ClearAttendanceLog would compile if swapped.
  table[attendance::TerminalCallInfoOf(call).slot] = Entry(method);
}

const Table& SubstituteTable() {
  // Built once, on first use, and then shared by all objects. C++ makes this initialisation safe
  // when two threads arrive together.
  static const Table table = [] {
    Table t;
    // Filled first so that no slot is left empty; the lines below then replace the known ones. A
    // call to any other slot answers E_NOTIMPL instead of jumping through a null pointer.
    t.fill(Entry(&NotImplemented<>));
    // Slots 0 to 2 belong to IUnknown and 3 to 6 to IDispatch. COM fixes this order.
    t[0] = Entry(&QueryInterface);
    t[1] = Entry(&AddRef);
    t[2] = Entry(&Release);
    // IDispatch: no type information, no late binding; callers use the table.
    t[3] = Entry(&NotImplemented<UINT*>);                                   // GetTypeInfoCount
    t[4] = Entry(&NotImplemented<UINT, LCID, ITypeInfo**>);                 // GetTypeInfo
    t[5] = Entry(&NotImplemented<REFIID, LPOLESTR*, UINT, LCID, DISPID*>);  // GetIDsOfNames
    t[6] = Entry(&NotImplemented<DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                 UINT*>);  // Invoke
    Place<TerminalCall::kOpenSerialLink>(t, &OpenSerialLink);
    Place<TerminalCall::kOpenNetworkLink>(t, &OpenNetworkLink);
    Place<TerminalCall::kOpenUsbLink>(t, &OpenUsbLink);
    Place<TerminalCall::kPostConnectCall>(t, &PostConnectCall);
    Place<TerminalCall::kSetDeviceEnabled>(t, &SetDeviceEnabled);
    Place<TerminalCall::kReadStatus>(t, &ReadStatus);
    Place<TerminalCall::kLoadAttendanceLog>(t, &LoadAttendanceLog);
    Place<TerminalCall::kUsesTextEnrolment>(t, &UsesTextEnrolment);
    Place<TerminalCall::kNextRecordText>(t, &NextRecordText);
    Place<TerminalCall::kNextRecordNumber>(t, &NextRecordNumber);
    Place<TerminalCall::kClearAttendanceLog>(t, &ClearAttendanceLog);
    Place<TerminalCall::kPostDownloadCall>(t, &PostDownloadCall);
    Place<TerminalCall::kCloseLink>(t, &CloseLink);
    return t;
  }();
  return table;
}

// The path a variable names; empty when it names none.
std::wstring PathVariable(const wchar_t* name) {
  // Asked without a buffer, Windows returns the size including the closing zero, or 0 when the
  // variable does not exist.
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring wide(size, L'\0');
  // The second call returns the length without the closing zero, so the resize trims it. For a
  // path of 4 characters the first call gives 5 and this one 4; a variable set to nothing ends as
  // an empty string.
  wide.resize(GetEnvironmentVariableW(name, wide.data(), size));
  return wide;
}

// The folder named by kTerminalFolderVariable, else by kTerminalFolderValue, as UTF-8; empty when
// neither names one.
std::string TerminalFolderPath() {
  // The variable wins over the registry, so a single process can use another folder than the one
  // set for the machine.
  if (std::wstring named = PathVariable(kTerminalFolderVariable); !named.empty())
    return platform::win32::Narrow(named);
  DWORD bytes = 0;
  // With no buffer this call only asks for the size in bytes. A missing value, or one that is not
  // a string, counts as no folder named.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kTerminalFolderKey, kTerminalFolderValue, RRF_RT_REG_SZ,
                   nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return {};
  }
  // The size is in bytes and the string in characters, with one to spare. With 2-byte characters,
  // 10 bytes give 5 + 1 = 6 characters, and the next line then tells the second call it has 12
  // bytes.
  std::wstring wide(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kTerminalFolderKey, kTerminalFolderValue, RRF_RT_REG_SZ,
                   nullptr, wide.data(), &bytes) != ERROR_SUCCESS) {
    return {};
  }
  // Cuts the string at its first zero, dropping the terminator and the spare room, which would
  // otherwise become part of the path.
  wide.resize(wcsnlen(wide.c_str(), wide.size()));
  return platform::win32::Narrow(wide);
}

}  // namespace

HRESULT CreateSubstituteTerminal(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  try {
    std::string folder = TerminalFolderPath();
    // Only an empty path is refused here, with a text the caller can fetch through GetErrorInfo.
    if (folder.empty()) return FailWith("HRM_TERMINAL_FOLDER names no folder of terminal files");
    auto* terminal = new SubstituteTerminal(SubstituteTable(), std::move(folder),
                                            PathVariable(kCallLogVariable));
    // The new object holds one reference. If the id is known this makes it two, and the release
    // below leaves the caller's one. If not, the release takes it from one to zero and the object
    // deletes itself, so neither way leaks.
    const HRESULT result = QueryInterface(terminal->Interface(), iid, object);
    terminal->Release();
    return result;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// DllCanUnloadNow asks this together with the factory's lock. While an object lives, its method
// table points into this module, so unloading it would leave callers with dead pointers.
long LiveSubstituteTerminals() {
  return live_terminals;
}

}  // namespace sim
