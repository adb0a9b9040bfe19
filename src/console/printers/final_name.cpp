#include "final_name.hpp"

#include <fcntl.h>
#include <linux/magic.h>  // PROC_SUPER_MAGIC
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "fault_text.hpp"
#include "paths.hpp"

namespace talvo::printers {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path
constexpr int kPartFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;  // looked at, never opened for reading or writing

// The parts of a path, "" and "." left out, the last one first: the walk
// takes them from the back.
std::vector<std::string> parts_of(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  std::reverse(parts.begin(), parts.end());
  return parts;
}

// A path that can only name a directory: "x/", "x/." and "x/..".
bool names_a_directory(std::string_view path) {
  return path.ends_with('/') || path == "." || path == ".." || path.ends_with("/.") || path.ends_with("/..");
}

// A directory that is sticky and writable by all, as /tmp is: others may put
// names in it that the user did not choose.
bool is_shared_directory(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
}

// The links of /proc lead where the kernel says, not where their text does.
bool on_proc(int fd) {
  struct statfs system {};
  return ::fstatfs(fd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

bool in_groups(gid_t group) {
  if (group == ::getegid()) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// Whether a new file of this user's can be given the owner and the group of `old`.
bool owner_and_group_can_be_kept(const struct stat& old) {
  if (::geteuid() == 0) return true;
  return old.st_uid == ::geteuid() && in_groups(old.st_gid);
}

// One part after the other from the root or the working directory, each
// looked at through a descriptor of its own (O_PATH, no link followed), so
// that what is judged is what is used.
class Walk {
 public:
  explicit Walk(const std::string& path)
      : shown_(absolute_text(path)), parts_(parts_of(path)),
        must_be_directory_(names_a_directory(path)), relative_(!path.starts_with('/')) {
    if (relative_) {
      text_ = working_directory().value_or(".");
      enter(Descriptor(::open(".", kPartFlags | O_DIRECTORY)));
    } else {
      start_at_root();
    }
  }

  FinalName run() {
    for (;;) {
      if (parts_.empty()) unavailable_at(shown_, not_a_file(S_IFDIR));  // "/", or a path of ".." alone
      std::string part = std::move(parts_.back());
      parts_.pop_back();
      const bool last = parts_.empty();
      if (part == "..") {
        if (last) unavailable_at(shown_, not_a_file(S_IFDIR));
        go_up();
      } else if (last) {
        if (must_be_directory_) unavailable_at(shown_, not_a_file(S_IFDIR));
        if (auto final = look_at_last(part)) return std::move(*final);
      } else {
        go_into(part);
      }
    }
  }

 private:
  // The directory's real path as the kernel tells it, else as walked.
  std::string shown_directory() const { return opened_path(directory_.get()).value_or(text_); }
  std::string shown_part(const std::string& part) const { return join_path(shown_directory(), part); }

  void start_at_root() {
    text_ = "/";
    enter(Descriptor(::open("/", kPartFlags | O_DIRECTORY)));
  }

  void enter(Descriptor directory) {
    if (!directory || ::fstat(directory.get(), &status_) != 0) unavailable_at(shown_, path_reason(errno));
    directory_ = std::move(directory);
  }

  void go_up() {
    enter(Descriptor(::openat(directory_.get(), "..", kPartFlags | O_DIRECTORY)));
    const auto slash = text_.rfind('/');
    text_ = slash == 0 || slash == std::string::npos ? "/" : text_.substr(0, slash);
  }

  // A directory along the path, or a link to one.
  void go_into(const std::string& part) {
    Descriptor next(::openat(directory_.get(), part.c_str(), kPartFlags));
    if (!next) refused_on_the_way(part, errno);
    struct stat status {};
    if (::fstat(next.get(), &status) != 0) unavailable_at(shown_, path_reason(errno));
    if (S_ISLNK(status.st_mode)) {
      if (!link_may_be_followed(status_, status, ::geteuid())) {
        unavailable_at(shown_, foreign_link_on_the_way(shown_part(part)));
      }
      count_link();
      if (!on_proc(next.get())) return splice(link_text(next.get()));
      // Resolved by the kernel: a link of /proc names no path that leads there.
      next = Descriptor(::openat(directory_.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!next) refused_on_the_way(part, errno);
      text_ = shown_part(part);
      return enter(std::move(next));
    }
    if (!S_ISDIR(status.st_mode)) unavailable_at(shown_, directory_words(shown_part(part), ENOTDIR));
    text_ = join_path(text_, part);
    enter(std::move(next));
  }

  // The last part: nothing yet, a file, pipe or device, or a link to follow.
  std::optional<FinalName> look_at_last(const std::string& part) {
    if (status_.st_nlink == 0) unavailable_at(shown_, deleted_directory_reason());
    const Descriptor there(::openat(directory_.get(), part.c_str(), kPartFlags));
    if (!there) {
      if (errno == ENOENT) return finish(part);
      unavailable_at(shown_, errno == EACCES ? no_permission_to_reach(shown_directory()) : path_reason(errno));
    }
    struct stat status {};
    if (::fstat(there.get(), &status) != 0) unavailable_at(shown_, path_reason(errno));
    if (!S_ISLNK(status.st_mode)) {
      if (const auto refusal = shared_directory_refusal(status_, status, ::geteuid())) {
        unavailable_at(shown_part(part), *refusal);
      }
      return finish(part, status);
    }
    if (!link_may_be_followed(status_, status, ::geteuid())) unavailable_at(shown_, foreign_link());
    count_link();
    if (on_proc(there.get())) {
      if (::fstatat(directory_.get(), part.c_str(), &status, 0) != 0) unavailable_at(shown_, path_reason(errno));
      return finish(part, status, true);
    }
    const std::string text = link_text(there.get());
    shown_ = text.starts_with('/') ? text : join_path(shown_directory(), text);
    must_be_directory_ = names_a_directory(text);
    splice(text);
    return std::nullopt;
  }

  FinalName finish(const std::string& part, std::optional<struct stat> found = std::nullopt,
                   bool through_kernel_link = false) {
    FinalName final{.directory_status = status_, .directory_shown = shown_directory(), .name = part,
                    .found = found, .through_kernel_link = through_kernel_link};
    final.directory = std::move(directory_);
    return final;
  }

  // A deleted directory still opens (the working directory, or one removed
  // since): nothing can be made in it.
  std::string deleted_directory_reason() const {
    if (relative_ && !working_directory() && errno == ENOENT) return working_directory_deleted();
    return directory_words(text_, ENOENT);
  }

  [[noreturn]] void refused_on_the_way(const std::string& part, int error) const {
    if (error == ENOENT && status_.st_nlink == 0) unavailable_at(shown_, deleted_directory_reason());
    if (error == ENOENT) unavailable_at(shown_, directory_words(shown_part(part), ENOENT));
    if (error == EACCES) unavailable_at(shown_, no_permission_to_reach(shown_directory()));
    unavailable_at(shown_, path_reason(error));
  }

  std::string link_text(int link) const {
    std::vector<char> text(4096);
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length < 0) unavailable_at(shown_, path_reason(errno));
    if (static_cast<std::size_t>(length) == text.size()) unavailable_at(shown_, path_reason(ENAMETOOLONG));
    return std::string(text.data(), static_cast<std::size_t>(length));
  }

  void count_link() {
    if (++links_ > kMaxLinks) unavailable_at(shown_, path_reason(ELOOP));
  }

  // The link's text takes its place in the parts still to walk.
  void splice(const std::string& text) {
    const std::vector<std::string> parts = parts_of(text);
    parts_.insert(parts_.end(), parts.begin(), parts.end());
    if (text.starts_with('/')) start_at_root();
  }

  std::string shown_;  // the path in the reports: as given, from the root; a link's target once followed at the end
  std::vector<std::string> parts_;  // still to walk, the next one last
  bool must_be_directory_;
  bool relative_;
  Descriptor directory_;
  struct stat status_ {};
  std::string text_;  // the directory's path as walked, where the kernel cannot tell it
  int links_ = 0;
};

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool link_may_be_followed(const struct stat& directory, const struct stat& link, uid_t user) {
  return !is_shared_directory(directory) || link.st_uid == user || link.st_uid == directory.st_uid;
}

std::optional<std::string> shared_directory_refusal(const struct stat& directory, const struct stat& target,
                                                    uid_t user) {
  if (!is_shared_directory(directory)) return std::nullopt;
  const bool writable_kind =
      S_ISREG(target.st_mode) || S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode);
  if (!writable_kind) return std::nullopt;  // a directory or a socket is refused for what it is
  if (target.st_uid != user && target.st_uid != directory.st_uid) return foreign_target(target.st_mode);
  if (S_ISREG(target.st_mode) && target.st_nlink > 1) return linked_file_in_shared_directory();
  return std::nullopt;
}

std::string FinalName::shown() const { return join_path(directory_shown, name); }

FinalName find_final_name(const std::string& path) { return Walk(path).run(); }

bool written_in_place(const FinalName& final) {
  if (!final.found) return false;
  return final.through_kernel_link || final.found->st_nlink > 1 || !owner_and_group_can_be_kept(*final.found);
}

std::optional<std::string> unwritable_directory(int directory, const std::string& shown) {
  if (::faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) == 0) return std::nullopt;
  return directory_words(shown, errno);
}

std::string making_reason(int directory, const std::string& shown, int error) {
  if (error == EACCES || error == EPERM) return no_permission_in_directory(shown);
  if (error != ENOENT) return path_reason(error);
  struct stat status {};
  if (::fstat(directory, &status) == 0 && status.st_nlink == 0) return directory_words(shown, ENOENT);
  // A directory that is there but takes no files, as /proc.
  return "no file can be made in the directory " + shown;
}

}  // namespace talvo::printers
