/*
 * Reads small files with a size limit and replaces them whole through POSIX calls. A write makes
 * the folders, clears old temporaries, fills and syncs a new temporary, closes it and renames it
 * over the target; that order keeps a half-written file from appearing under the real name. Errors
 * come back as text, and FileDescriptor closes what an early return leaves open.
 */
#include "store/private_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::store {

namespace {

std::string errno_text(int error) {
    return std::strerror(error);
}

// Closes a descriptor on every path out of a function.
class FileDescriptor {
public:
    // Takes ownership of `fd`; a negative value from a failed open is accepted and never closed.
    explicit FileDescriptor(int fd) : m_fd(fd) {}

    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    // A copy would close the same descriptor number twice, and by then the number may belong to
    // another file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }

    // Closes now, reporting the result (a deferred write error can surface here).
    int close_now() {
        const int result = ::close(m_fd);
        // Cleared even when close fails, so the destructor does not close the number again.
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Creates the folder and any missing parents with mode 0700.
Result<void> make_folders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return {};
    }

    struct stat info = {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            return Unexpected{Error{folder.string() + " is not a folder"}};
        }
        return {};
    }
    // Parents come first, since mkdir creates one level only: for /a/b/c with just /a present, b
    // is made and then c. The comparison ends the recursion at the root, which is its own parent.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        auto parent = make_folders(folder.parent_path());
        if (!parent) {
            return parent;
        }
    }
    // EEXIST counts as success because another process may create the folder between the stat
    // above and this call.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return Unexpected{Error{"cannot create " + folder.string() + ": " + errno_text(errno)}};
    }
    return {};
}

// One write may take only part of the data: if 4 of 10 bytes go out, the next round starts at the
// fifth. A call interrupted by a signal is repeated with nothing skipped.
Result<void> write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Unexpected{Error{errno_text(errno)}};
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Temporary files of earlier writes that were cut short (the process was killed between
// creating and renaming one): the file's name, a dot and six characters.
void remove_stale_temporaries(const std::filesystem::path& file) {
    const std::string prefix = file.filename().string() + ".";
    std::error_code error;
    std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(),
                                           error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // For settings.json this matches settings.json.aB3xYz but not settings.json.bak. The live
        // temporary of a second writer would match too, which is why a file may have only one
        // writer at a time.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            it->is_regular_file(error)) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

}  // namespace

PrivateFileText read_private_file(const std::filesystem::path& file, std::size_t max_size) {
    PrivateFileText parsed;
    // Non-blocking, so a FIFO planted at the path cannot hang the start.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        // A missing file returns with both fields empty, so the caller can tell a first start from
        // a failure.
        if (errno != ENOENT) {
            parsed.problem = "cannot open the file: " + errno_text(errno);
        }
        return parsed;
    }

    struct stat info = {};
    // Asks about the open descriptor, not the path, so the answer holds for the very file that is
    // read below.
    if (::fstat(fd.get(), &info) != 0) {
        parsed.problem = "cannot read the file: " + errno_text(errno);
        return parsed;
    }
    if (!S_ISREG(info.st_mode)) {
        parsed.problem = "it is not a regular file";
        return parsed;
    }

    // Read one byte past the limit to tell a file at the limit from a larger one, whatever
    // fstat said (the file may grow while we read).
    std::string text;
    // With a limit of 100 the buffer holds 101 bytes: 100 read is accepted, 101 is refused. The
    // whole buffer is allocated up front, whatever the size of the file, so the limit is also the
    // memory cost.
    text.resize(max_size + 1);
    std::size_t used = 0;
    while (used < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + used, text.size() - used);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            parsed.problem = "cannot read the file: " + errno_text(errno);
            return parsed;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    if (used > max_size) {
        parsed.problem = "the file is larger than " + std::to_string(max_size) + " bytes";
        return parsed;
    }
    text.resize(used);
    parsed.text = std::move(text);
    return parsed;
}

Result<void> write_private_file(const std::filesystem::path& file, std::string_view text) {
    const std::filesystem::path folder = file.parent_path();
    auto made = make_folders(folder);
    if (!made) {
        return made;
    }

    remove_stale_temporaries(file);

    std::filesystem::path temp_pattern = file;
    temp_pattern += ".XXXXXX";
    // mkostemp writes the chosen characters over the X's in this string, so from then on it holds
    // the real name for the unlink and the rename. The file lies beside the target because rename
    // works only within one file system.
    std::string temp_name = temp_pattern.string();
    FileDescriptor fd(::mkostemp(temp_name.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return Unexpected{
            Error{"cannot create a file in " + folder.string() + ": " + errno_text(errno)}};
    }

    // Callers build the message before the call, so errno is read before the close and unlink here
    // can change it.
    const auto fail = [&temp_name, &fd](std::string what) -> Result<void> {
        if (fd.get() >= 0) {
            fd.close_now();
        }
        ::unlink(temp_name.c_str());
        return Unexpected{Error{std::move(what)}};
    };

    auto written = write_all(fd.get(), text);
    if (!written) {
        return fail("cannot write " + temp_name + ": " + written.error().message);
    }
    // Synced before the rename; otherwise a crash could leave the new name pointing at data that
    // never reached the disk.
    if (::fsync(fd.get()) != 0) {
        return fail("cannot sync " + temp_name + ": " + errno_text(errno));
    }
    if (fd.close_now() != 0) {
        return fail("cannot write " + temp_name + ": " + errno_text(errno));
    }
    if (::rename(temp_name.c_str(), file.c_str()) != 0) {
        return fail("cannot replace " + file.string() + ": " + errno_text(errno));
    }

    // Make the rename itself durable; the new file is complete either way.
    FileDescriptor dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here is not reported, since the new text is already in place under its name.
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
    return {};
}

std::string printable_name(std::string_view name) {
    constexpr std::size_t max_shown = 40;
    std::string out;
    // Works on bytes, not characters: a two-byte UTF-8 letter shows as two question marks. A name
    // of 45 bytes gives 40 characters and the three dots.
    for (const char c : name.substr(0, max_shown)) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte >= 0x20 && byte < 0x7f ? c : '?');
    }
    if (name.size() > max_shown) {
        out += "...";
    }
    return out;
}

}  // namespace vellomar::store
