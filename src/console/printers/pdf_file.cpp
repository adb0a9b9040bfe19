#include "printers/pdf_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "console/printer_port.hpp"
#include "fault_text.hpp"
#include "paths.hpp"

namespace talvo::console {
namespace {

constexpr mode_t kFileMode = 0644;  // less the umask
constexpr int kMaxLinkDepth = 40;
constexpr int kHighestNumber = 999;  // letter-999.pdf

std::string reason(const std::string& where, int error) { return where + ": " + plain_words(error); }

[[noreturn]] void unavailable(const std::string& why) { throw PrinterError(PrinterFault::Unavailable, why); }

[[noreturn]] void write_failed(const std::string& where, int error) {
  throw PrinterError(write_fault(error), reason(where, error));
}

std::string known_working_directory() {
  const std::optional<std::string> directory = working_directory();
  if (!directory) {
    unavailable(errno == ENOENT ? "the working directory: it has been removed" : reason("the working directory", errno));
  }
  return *directory;
}

// The whole document, made durable, then the descriptor closed.
void write_and_close(int& fd, std::string_view document, const std::string& where) {
  while (!document.empty()) {
    const ssize_t written = ::write(fd, document.data(), document.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) write_failed(where, written < 0 ? errno : EIO);
    document.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd) != 0) write_failed(where, errno);
  // Linux releases the descriptor even when close reports EINTR.
  if (::close(std::exchange(fd, -1)) != 0 && errno != EINTR) write_failed(where, errno);
}

// --- pdf:PATH ---

std::string directory_part(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_part(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What `path` names once the links it ends in are followed, also to a target
// that does not exist yet.
std::string follow_links(std::string path) {
  for (int depth = 0;; ++depth) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    if (depth == kMaxLinkDepth) unavailable(reason(path, ELOOP));
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) unavailable(reason(path, errno));
    const std::string link(target, static_cast<std::size_t>(length));
    path = link.starts_with('/') ? link : join_path(directory_part(path), link);
  }
}

std::string absolute(const std::string& path) {
  return path.starts_with('/') ? path : join_path(known_working_directory(), path);
}

// The real absolute path of the file `path` names: the directory by its real
// path, the final name a regular file or none yet.
std::string resolve_target(const std::string& path) {
  const std::string followed = follow_links(path);
  const std::string name = name_part(followed);
  if (name.empty() || name == "." || name == "..") unavailable(absolute(followed) + ": is a directory");
  char directory[PATH_MAX];
  if (::realpath(directory_part(followed).c_str(), directory) == nullptr) {
    const int error = errno;
    const std::string where = absolute(directory_part(followed));
    unavailable(error == ENOENT ? where + ": no such directory" : reason(where, error));
  }
  const std::string target = join_path(directory, name);
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) unavailable(target + ": is a directory");
    if (!S_ISREG(status.st_mode)) unavailable(target + ": not a regular file");
    if (::access(target.c_str(), W_OK) != 0) unavailable(reason(target, errno));
  }
  return target;
}

class ReplacedPdfFile final : public PdfFile {
 public:
  explicit ReplacedPdfFile(std::string path) : requested_(std::move(path)) {}
  ~ReplacedPdfFile() override { discard(); }

  void open() override {
    target_ = resolve_target(requested_);
    create_temporary();
  }

  void commit(std::string_view document) override {
    write_and_close(fd_, document, target_);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) write_failed(target_, errno);
    temporary_.clear();
  }

  void discard() noexcept override {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlink(std::exchange(temporary_, {}).c_str());
  }

  std::string path() const override { return target_.empty() ? requested_ : target_; }

 private:
  // A new file beside the target, so that the rename stays on one file system.
  void create_temporary() {
    const std::string stem = join_path(directory_part(target_), ".letter-" + std::to_string(::getpid()) + "-");
    for (int attempt = 1;; ++attempt) {
      const std::string candidate = stem + std::to_string(attempt) + ".tmp";
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
      if (fd_ >= 0) {
        temporary_ = candidate;
        return;
      }
      if (errno != EEXIST || attempt == kHighestNumber) unavailable(reason(target_, errno));
    }
  }

  std::string requested_;
  std::string target_;
  std::string temporary_;  // "" once renamed or removed
  int fd_ = -1;
};

// --- without --printer ---

std::string numbered_name(int number) {
  return number == 1 ? "letter.pdf" : "letter-" + std::to_string(number) + ".pdf";
}

class NewPdfFile final : public PdfFile {
 public:
  explicit NewPdfFile(std::string directory) : directory_(std::move(directory)) {}
  ~NewPdfFile() override { discard(); }

  // The exclusive create takes a name no other run holds and never opens
  // what is there already: a planted link, file or pipe is a taken name.
  void open() override {
    if (directory_.empty()) directory_ = known_working_directory();
    for (int number = 1; number <= kHighestNumber; ++number) {
      const std::string candidate = join_path(directory_, numbered_name(number));
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   kFileMode);
      if (fd_ >= 0) {
        path_ = candidate;
        ::fstat(fd_, &created_);
        unfinished_ = true;
        return;
      }
      if (errno == ENOENT) unavailable(directory_ + ": no such directory");
      if (errno != EEXIST) unavailable(reason(candidate, errno));
    }
    unavailable(join_path(directory_, numbered_name(kHighestNumber)) + ": every name up to this one is taken");
  }

  void commit(std::string_view document) override {
    write_and_close(fd_, document, path_);
    unfinished_ = false;
  }

  // Removes the file this run created, and nothing that took its name since.
  void discard() noexcept override {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!std::exchange(unfinished_, false)) return;
    struct stat now {};
    if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == created_.st_dev && now.st_ino == created_.st_ino) {
      ::unlink(path_.c_str());
    }
  }

  std::string path() const override {
    if (!path_.empty()) return path_;
    return directory_.empty() ? numbered_name(1) : join_path(directory_, numbered_name(1));
  }

 private:
  std::string directory_;
  std::string path_;
  struct stat created_ {};
  int fd_ = -1;
  bool unfinished_ = false;  // the file was created here and holds no letter yet
};

}  // namespace

std::unique_ptr<PdfFile> replaced_pdf_file(std::string path) {
  return std::make_unique<ReplacedPdfFile>(std::move(path));
}

std::unique_ptr<PdfFile> new_pdf_file(std::string directory) {
  return std::make_unique<NewPdfFile>(std::move(directory));
}

}  // namespace talvo::console
