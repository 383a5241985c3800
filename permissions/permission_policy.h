#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "service/service.h"
#include "shell/shell.h"
#include "store/settings.h"
#include "url/url.h"

// Which page may do what: web notifications, the microphone and the camera. The service's
// pages notify without asking and ask the user once per device for the microphone and the
// camera, the answer kept in the settings file; every other origin is refused without a
// question, and so is screen capture.

namespace vellomar::permissions {

// The origins whose pages notify without asking: the service's. The shell grants them up
// front, so their pages read the permission as granted before they ask.
std::vector<url::Url> notification_origins(const service::Service& service);

enum class Verdict { Allow, Deny, Ask };

struct Decision {
    Verdict verdict = Verdict::Deny;
    // The devices to ask about, for Verdict::Ask.
    shell::MediaDevices ask;

    friend bool operator==(const Decision&, const Decision&) = default;
};

// The decision for a request, given whether its page has the service's origin and the
// remembered answers. Pure.
Decision decide(const shell::PermissionRequest& request, bool from_service,
                const store::Settings& settings);

// The question for the devices (microphone, camera or both).
shell::Prompt media_prompt(const shell::MediaDevices& devices);

// The permission handler of every window. Made once when the program is wired and copied into
// the windows' callbacks; the copies share one prompt at a time and the requests that wait
// for it. Main thread.
class PermissionPolicy {
public:
    // The remembered answers are read from and written to `settings`.
    PermissionPolicy(service::Service service, std::shared_ptr<store::Settings> settings);

    // Answers at once, or after the user answered the prompt shown over the window with the
    // label (one prompt at a time; requests made meanwhile wait for its answer).
    void handle(const shell::AppHandle& app, std::string_view label,
                const shell::PermissionRequest& request, shell::PermissionReply reply) const;

    // What a page reads of the permission before it asks: what decide() would answer now,
    // a question to ask being Prompt.
    shell::PermissionState state(const shell::PermissionRequest& request) const;

private:
    struct Prompts;

    service::Service m_service;
    std::shared_ptr<Prompts> m_prompts;
};

}  // namespace vellomar::permissions
