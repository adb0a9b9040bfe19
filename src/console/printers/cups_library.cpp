#include "cups_library.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "console/printer_port.hpp"
#include "file_text.hpp"
#include "library_symbols.hpp"

namespace talvo::console {
namespace {

// Where libcups looks for client.conf, as it finds the folders: the variable
// when it is set, else its built-in default.
struct ClientSettings {
  const char* variable;
  std::string file;
};

std::string home_directory() {
  if (const char* home = std::getenv("HOME")) return home;
  const passwd* user = ::getpwuid(::getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

std::vector<ClientSettings> client_settings_files() {
  const char* server_root = std::getenv("CUPS_SERVERROOT");
  return {{"CUPS_SERVERROOT", std::string(server_root != nullptr ? server_root : "/etc/cups") + "/client.conf"},
          {"HOME", home_directory() + "/.cups/client.conf"}};
}

// libcups takes the two folders from the environment once, when it first
// runs. A variable set aside points at /dev/null, in which no file can be,
// until libcups has taken it; then it is given back as it was.
class FolderSetAside {
 public:
  explicit FolderSetAside(const char* variable) : variable_(variable) {
    if (const char* value = std::getenv(variable)) before_ = value;
    ::setenv(variable, "/dev/null", 1);
  }
  ~FolderSetAside() {
    if (before_) {
      ::setenv(variable_, before_->c_str(), 1);
    } else {
      ::unsetenv(variable_);
    }
  }
  FolderSetAside(const FolderSetAside&) = delete;
  FolderSetAside& operator=(const FolderSetAside&) = delete;

 private:
  const char* variable_;
  std::optional<std::string> before_;
};

const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

bool look_up_all(void* library, CupsLibrary& cups) {
  bool complete = true;
  look_up(library, "cupsServer", cups.server, complete);
  look_up(library, "ippPort", cups.ipp_port, complete);
  look_up(library, "cupsEncryption", cups.encryption, complete);
  look_up(library, "cupsUser", cups.user, complete);
  look_up(library, "cupsSetPasswordCB2", cups.set_password_callback, complete);
  look_up(library, "httpConnect2", cups.connect, complete);
  look_up(library, "httpSetTimeout", cups.set_timeout, complete);
  look_up(library, "httpClose", cups.close, complete);
  look_up(library, "httpGetFd", cups.get_fd, complete);
  look_up(library, "httpGetState", cups.get_state, complete);
  look_up(library, "httpGetStatus", cups.get_http_status, complete);
  look_up(library, "httpFlush", cups.flush, complete);
  look_up(library, "httpClearFields", cups.clear_fields, complete);
  look_up(library, "httpSetField", cups.set_field, complete);
  look_up(library, "httpSetLength", cups.set_length, complete);
  look_up(library, "httpPost", cups.post, complete);
  look_up(library, "httpWrite2", cups.write, complete);
  look_up(library, "ippNewRequest", cups.new_request, complete);
  look_up(library, "ippAddString", cups.add_string, complete);
  look_up(library, "ippAddStrings", cups.add_strings, complete);
  look_up(library, "ippAddInteger", cups.add_integer, complete);
  look_up(library, "ippAddBoolean", cups.add_boolean, complete);
  look_up(library, "ippDelete", cups.delete_ipp, complete);
  look_up(library, "ippLength", cups.length, complete);
  look_up(library, "ippSetState", cups.set_ipp_state, complete);
  look_up(library, "ippWrite", cups.write_ipp, complete);
  look_up(library, "ippFindAttribute", cups.find_attribute, complete);
  look_up(library, "ippFirstAttribute", cups.first_attribute, complete);
  look_up(library, "ippNextAttribute", cups.next_attribute, complete);
  look_up(library, "ippGetName", cups.get_name, complete);
  look_up(library, "ippGetGroupTag", cups.get_group_tag, complete);
  look_up(library, "ippGetString", cups.get_string, complete);
  look_up(library, "ippGetInteger", cups.get_integer, complete);
  look_up(library, "ippGetCount", cups.get_count, complete);
  look_up(library, "ippGetStatusCode", cups.get_status_code, complete);
  look_up(library, "cupsGetResponse", cups.get_response, complete);
  look_up(library, "cupsEncodeOptions2", cups.encode_options, complete);
  look_up(library, "cupsParseOptions", cups.parse_options, complete);
  look_up(library, "cupsFreeOptions", cups.free_options, complete);
  return complete;
}

std::optional<CupsLibrary> load_cups() {
  CupsLibrary cups{};
  std::vector<std::unique_ptr<FolderSetAside>> set_aside;
  for (const ClientSettings& settings : client_settings_files()) {
    std::string why = read_settings_file(settings.file).ignored;
    if (why.empty()) continue;
    cups.ignored_settings.push_back(std::move(why));
    set_aside.push_back(std::make_unique<FolderSetAside>(settings.variable));
  }
  void* library = load_library("libcups.so.2");
  if (library == nullptr || !look_up_all(library, cups)) return std::nullopt;
  // The first call takes the folders and settles the server, the user and the
  // encryption from the files that were fit to read.
  cups.server();
  // A spooler that asks for a password gets none: libcups' own way of asking
  // would write on the terminal the program draws and read from it.
  cups.set_password_callback(no_password, nullptr);
  return cups;
}

}  // namespace

const CupsLibrary& cups_library() {
  static const std::optional<CupsLibrary> library = load_cups();
  if (!library) {
    throw PrinterError(PrinterFault::Unavailable, "libcups.so.2 cannot be loaded");
  }
  return *library;
}

}  // namespace talvo::console
