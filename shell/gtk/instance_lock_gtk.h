#pragma once

#include <string>

// A guard against a second instance that needs no session bus: the running instance holds a
// lock on a file in the user's runtime folder for as long as it runs.

namespace vellomar::shell::gtk {

class InstanceLock {
public:
    enum class Outcome { Taken, HeldElsewhere, Unavailable };

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // Takes the lock of the application `identifier`, without waiting. Unavailable when the
    // file cannot be opened (the lock then guards nothing, and the program goes on).
    Outcome take(const std::string& identifier);

    // Gives the lock up; a child process started later does not hold it. Called at shutdown.
    void release();

private:
    int m_fd = -1;
};

}  // namespace vellomar::shell::gtk
