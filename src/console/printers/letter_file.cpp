#include "printers/letter_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "fault_text.hpp"
#include "final_name.hpp"
#include "new_file.hpp"
#include "paths.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

constexpr mode_t kNewFileMode = 0644;  // less the umask
constexpr mode_t kModeBits = 07777;
constexpr int kHighestNumber = 999;  // letter-999.pdf

[[noreturn]] void fault(const std::string& where, const std::string& why) { fail_at(PrinterFault::Fault, where, why); }

// The old file's owner (as root), group and mode for the new one.
bool keep_owner_group_and_mode(int fd, const struct stat& old) {
  const uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
  // chown first: it clears the set-user-ID and set-group-ID bits.
  return ::fchown(fd, owner, old.st_gid) == 0 && ::fchmod(fd, old.st_mode & kModeBits) == 0;
}

// Whether the user may make and rename files in the directory.
void check_writable_directory(int directory, const std::string& where, const std::string& directory_shown) {
  if (const auto why = unwritable_directory(directory, directory_shown)) unavailable_at(where, *why);
}

// --- pdf:PATH ---

class ReplacedPdfFile final : public LetterFile {
 public:
  explicit ReplacedPdfFile(std::string path) : requested_(std::move(path)), shown_(absolute_text(requested_)) {}

  void open() override {
    final_ = find_final_name(requested_);
    shown_ = final_.shown();
    if (final_.found) {
      const struct stat& found = *final_.found;
      if (!S_ISREG(found.st_mode)) unavailable_at(shown_, not_a_file(found.st_mode));
      if (::faccessat(final_.directory.get(), final_.name.c_str(), W_OK, AT_EACCESS) != 0) {
        unavailable_at(shown_, errno == EACCES ? no_permission_for_file() : path_reason(errno));
      }
    }
    in_place_ = written_in_place(final_);
    if (!in_place_) check_writable_directory(final_.directory.get(), shown_, final_.directory_shown);
  }

  void commit(std::string_view document, DeviceWatch& watch) override {
    if (in_place_) return write_in_place(document, watch);
    FileInTheMaking file(final_.directory.get(), shown_, final_.directory_shown);
    file.create(final_.found ? final_.found->st_mode & kModeBits : kNewFileMode);
    if (final_.found && !keep_owner_group_and_mode(file.fd(), *final_.found)) {
      return write_in_place(document, watch);
    }
    write_durably(file.fd(), document, shown_, watch);
    if (final_.found) return file.replace(final_.name);
    if (file.link_as(final_.name)) return;
    // Another run of the user's made the file meanwhile: it is replaced, as
    // it would have been had it come first.
    if (!taken_by_a_file_to_replace()) fault(shown_, "another file took this name while the letter was made");
    file.replace(final_.name);
  }

  std::string path() const override { return shown_; }

 private:
  // One write over the old bytes and a sync, once the document is complete:
  // the only way a crash can leave a half-written file, and only this one.
  void write_in_place(std::string_view document, DeviceWatch& watch) {
    const int no_link = final_.through_kernel_link ? 0 : O_NOFOLLOW;
    const Descriptor fd(::openat(final_.directory.get(), final_.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | no_link));
    if (!fd) fault(shown_, errno == EACCES ? no_permission_for_file() : path_reason(errno));
    struct stat now {};
    if (::fstat(fd.get(), &now) != 0 || now.st_dev != final_.found->st_dev || now.st_ino != final_.found->st_ino) {
      fault(shown_, "the file was replaced while the letter was made");
    }
    throw_if_stopped(watch);  // the last moment the old file can stay as it was
    write_from_start(fd.get(), document, shown_);
    if (::ftruncate(fd.get(), static_cast<off_t>(document.size())) != 0) write_failed(shown_, errno);
    if (::fsync(fd.get()) != 0) write_failed(shown_, errno);
  }

  // A plain file that the rules of shared directories let be written, never
  // a link, a pipe or another user's file planted there.
  bool taken_by_a_file_to_replace() const {
    struct stat now {};
    return ::fstatat(final_.directory.get(), final_.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(now.st_mode) && !shared_directory_refusal(final_.directory_status, now, ::geteuid());
  }

  std::string requested_;
  std::string shown_;
  FinalName final_;
  bool in_place_ = false;
};

// --- without --printer, and the kept letter ---

class NewLetterFile final : public LetterFile {
 public:
  NewLetterFile(std::string extension, std::string directory)
      : extension_(std::move(extension)), directory_(std::move(directory)),
        shown_directory_(directory_.empty() ? "." : directory_), name_(numbered_name(1)) {}

  void open() override {
    const bool working = directory_.empty();
    const std::optional<std::string> shown = working ? working_directory() : directory_;
    if (!shown && errno == ENOENT) unavailable_at(name_, working_directory_deleted());
    shown_directory_ = shown.value_or(".");
    directory_fd_ = Descriptor(::open(working ? "." : directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory_fd_) {
      unavailable_at(path(), errno == EACCES ? no_permission_to_reach(shown_directory_) : directory_words(shown_directory_, errno));
    }
    struct stat directory {};
    if (::fstat(directory_fd_.get(), &directory) == 0 && directory.st_nlink == 0) {
      unavailable_at(path(), working ? working_directory_deleted() : directory_words(shown_directory_, ENOENT));
    }
    check_writable_directory(directory_fd_.get(), path(), shown_directory_);
  }

  // The exclusive link takes a name nothing holds and never opens what is
  // there already: a planted link, file or pipe is a taken name.
  void commit(std::string_view document, DeviceWatch& watch) override {
    FileInTheMaking file(directory_fd_.get(), path(), shown_directory_);
    file.create(kNewFileMode);
    write_durably(file.fd(), document, path(), watch);
    for (int number = 1; number <= kHighestNumber; ++number) {
      if (file.link_as(numbered_name(number))) {
        name_ = numbered_name(number);
        return;
      }
    }
    fault(join_path(shown_directory_, numbered_name(kHighestNumber)), "every name up to this one is taken");
  }

  std::string path() const override { return join_path(shown_directory_, name_); }

 private:
  std::string numbered_name(int number) const {
    return (number == 1 ? "letter" : "letter-" + std::to_string(number)) + "." + extension_;
  }

  std::string extension_;
  std::string directory_;
  std::string shown_directory_;  // as given until open() tells the working directory
  Descriptor directory_fd_;
  std::string name_;
};

}  // namespace

std::unique_ptr<LetterFile> replaced_pdf_file(std::string path) {
  return std::make_unique<ReplacedPdfFile>(std::move(path));
}

std::unique_ptr<LetterFile> new_letter_file(std::string extension, std::string directory) {
  return std::make_unique<NewLetterFile>(std::move(extension), std::move(directory));
}

}  // namespace talvo::printers
