#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "service/service.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "url/url.h"

// Which page may do what: web notifications, the microphone and the camera. The service's
// pages notify without asking and ask the user once per device for the microphone and the
// camera, the answer kept in the settings file; every other origin is refused without a
// question, and so is screen capture.

namespace vellomar::permissions {

// The origins whose pages notify without asking: the service's. The shell grants them up
// front, so their pages read the permission as granted before they ask.
std::vector<url::Url> notification_origins(const service::Service& service);

// What navigator.permissions.query answers for a permission name asked by a document of
// `origin`, so that the page reads what its requests would get: on the service's origin
// "notifications" is granted, and "microphone" and "camera" are the remembered answer (prompt
// while there is none); on every other origin the three are denied. Other names are left to
// the engine (none). Pure.
std::optional<shell::PermissionState> permission_state(const service::Service& service,
                                                       std::string_view name,
                                                       const url::Url& origin,
                                                       const shell::Settings& settings);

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
                const shell::Settings& settings);

// The question for the devices (microphone, camera or both).
shell::Prompt media_prompt(const shell::MediaDevices& devices);

// The permission handler of every window. Made once when the program is wired and copied into
// the windows' callbacks; the copies share one prompt at a time and the requests that wait
// for it. Main thread.
class PermissionPolicy {
public:
    explicit PermissionPolicy(service::Service service);

    // Answers at once, or after the user answered the prompt shown over the window with the
    // label (one prompt at a time; requests made meanwhile wait for its answer).
    void handle(const shell::AppHandle& app, std::string_view label,
                const shell::PermissionRequest& request, shell::PermissionReply reply) const;

private:
    struct Prompts;

    service::Service m_service;
    std::shared_ptr<Prompts> m_prompts;
};

}  // namespace vellomar::permissions
