#include "shell/gtk/instance_lock_gtk.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <glib.h>

namespace vellomar::shell::gtk {

InstanceLock::~InstanceLock() {
    release();
}

InstanceLock::Outcome InstanceLock::take(const std::string& identifier) {
    if (m_fd >= 0) {
        return Outcome::Taken;
    }
    const std::string name = identifier + ".lock";
    g_autofree char* path = g_build_filename(g_get_user_runtime_dir(), name.c_str(), nullptr);
    // Close-on-exec: the browser or a helper the program starts never holds it.
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Outcome::Unavailable;
    }
    // The kernel lets it go when the process ends, however it ends.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? Outcome::HeldElsewhere : Outcome::Unavailable;
    }
    m_fd = fd;
    return Outcome::Taken;
}

void InstanceLock::release() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

}  // namespace vellomar::shell::gtk
