#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace vellomar::shell::gtk {

// Delivers the links a launch carries: those of its arguments whose scheme is one of the
// configured deep-link schemes. Links of a launch with no handler set are dropped.
class GtkDeepLinks final : public DeepLinks {
public:
    // Any thread.
    void on_open_url(std::function<void(const std::vector<url::Url>&)> handler) override;

    // Turns delivery on for these schemes (none before). Main thread, while building.
    void set_schemes(std::vector<std::string> schemes);

    // The links among `urls`, in order, as one delivery on the calling thread; nothing when
    // none has a configured scheme. Any thread.
    void deliver(const std::vector<url::Url>& urls);

private:
    std::mutex m_mutex;
    std::vector<std::string> m_schemes;
    std::function<void(const std::vector<url::Url>&)> m_handler;
};

}  // namespace vellomar::shell::gtk
