#include "permissions/permission_policy.h"

#include <string>
#include <utility>

#include "common/main_thread.h"

namespace vellomar::permissions {

namespace {

constexpr std::string_view accept_label = "Allow";
constexpr std::string_view refuse_label = "Don't Allow";

// The remembered answer as a choice: true allowed, false refused, none not asked yet.
std::optional<bool> remembered(const shell::Settings& settings, shell::MediaKind kind) {
    const auto answer = settings.media_answer(kind);
    if (!answer) {
        return std::nullopt;
    }
    return *answer == shell::MediaAnswer::Allow;
}

}  // namespace

std::vector<url::Url> notification_origins(const service::Service& service) {
    return {service.base_url()};
}

std::optional<shell::PermissionState> permission_state(const service::Service& service,
                                                       std::string_view name,
                                                       const url::Url& origin,
                                                       const shell::Settings& settings) {
    std::optional<shell::MediaKind> device;
    if (name == "microphone") {
        device = shell::MediaKind::Microphone;
    } else if (name == "camera") {
        device = shell::MediaKind::Camera;
    } else if (name != "notifications") {
        return std::nullopt;
    }
    if (!service.is_service_origin(origin)) {
        return shell::PermissionState::Denied;
    }
    if (!device) {
        return shell::PermissionState::Granted;
    }
    const auto answer = remembered(settings, *device);
    if (!answer) {
        return shell::PermissionState::Prompt;
    }
    return *answer ? shell::PermissionState::Granted : shell::PermissionState::Denied;
}

Decision decide(const shell::PermissionRequest& request, bool from_service,
                const shell::Settings& settings) {
    switch (request.kind) {
        case shell::PermissionKind::Notifications:
            // The engine itself refuses requests of frames whose origin is not the top-level
            // document's, so the page is the one asking.
            return {from_service ? Verdict::Allow : Verdict::Deny, {}};
        case shell::PermissionKind::Other:
            return {Verdict::Deny, {}};
        case shell::PermissionKind::Media:
            break;
    }
    const shell::MediaDevices& wanted = request.media;
    // Screen capture is not offered: nothing in the service needs it.
    if (!from_service || wanted.screen || (!wanted.microphone && !wanted.camera)) {
        return {Verdict::Deny, {}};
    }
    shell::MediaDevices unknown;
    if (wanted.microphone) {
        const auto answer = remembered(settings, shell::MediaKind::Microphone);
        if (answer == false) {
            return {Verdict::Deny, {}};
        }
        unknown.microphone = !answer.has_value();
    }
    if (wanted.camera) {
        const auto answer = remembered(settings, shell::MediaKind::Camera);
        if (answer == false) {
            return {Verdict::Deny, {}};
        }
        unknown.camera = !answer.has_value();
    }
    if (unknown.microphone || unknown.camera) {
        return {Verdict::Ask, unknown};
    }
    return {Verdict::Allow, {}};
}

shell::Prompt media_prompt(const shell::MediaDevices& devices) {
    shell::Prompt prompt;
    if (devices.microphone && devices.camera) {
        prompt.title = "Camera and microphone";
        prompt.message = "Allow Vellomar to use your camera and microphone?";
    } else if (devices.camera) {
        prompt.title = "Camera";
        prompt.message = "Allow Vellomar to use your camera?";
    } else {
        prompt.title = "Microphone";
        prompt.message = "Allow Vellomar to use your microphone?";
    }
    prompt.accept_label = std::string(accept_label);
    prompt.refuse_label = std::string(refuse_label);
    return prompt;
}

// The open prompt and the requests waiting for it.
struct PermissionPolicy::Prompts {
    struct Waiting {
        std::string label;
        shell::PermissionRequest request;
        shell::PermissionReply reply;
    };

    bool open = false;
    std::vector<Waiting> waiting;

    static void decide_and_reply(const shell::AppHandle& app, const service::Service& service,
                                 const std::shared_ptr<Prompts>& prompts, Waiting waiting) {
        const bool from_service = service.is_service_origin(waiting.request.page);
        const Decision decision = decide(waiting.request, from_service, app->settings());
        switch (decision.verdict) {
            case Verdict::Allow:
                waiting.reply(shell::PermissionAnswer::Allow);
                return;
            case Verdict::Deny:
                waiting.reply(shell::PermissionAnswer::Deny);
                return;
            case Verdict::Ask:
                break;
        }
        if (prompts->open) {
            prompts->waiting.push_back(std::move(waiting));
            return;
        }
        auto window = app->get_window(waiting.label);
        if (!window) {
            waiting.reply(shell::PermissionAnswer::Deny);
            return;
        }
        prompts->open = true;
        const shell::MediaDevices asked = decision.ask;
        auto held = std::make_shared<Waiting>(std::move(waiting));
        window->ask(media_prompt(asked),
                    [app, service, prompts, asked, held](shell::PromptAnswer answer) {
                        answered(app, service, prompts, asked, std::move(*held), answer);
                    });
    }

    static void answered(const shell::AppHandle& app, const service::Service& service,
                         const std::shared_ptr<Prompts>& prompts, const shell::MediaDevices& asked,
                         Waiting waiting, shell::PromptAnswer answer) {
        prompts->open = false;
        if (answer == shell::PromptAnswer::Dismissed) {
            // A dialog closed without a button is no answer to remember.
            waiting.reply(shell::PermissionAnswer::Deny);
        } else {
            const auto given = answer == shell::PromptAnswer::Accepted ? shell::MediaAnswer::Allow
                                                                       : shell::MediaAnswer::Deny;
            if (asked.microphone) {
                app->settings().set_media_answer(shell::MediaKind::Microphone, given);
            }
            if (asked.camera) {
                app->settings().set_media_answer(shell::MediaKind::Camera, given);
            }
            decide_and_reply(app, service, prompts, std::move(waiting));
        }
        // The answer may settle the requests that waited; the first that still needs one
        // opens the next prompt and the rest wait again.
        auto queued = std::exchange(prompts->waiting, {});
        for (auto& next : queued) {
            decide_and_reply(app, service, prompts, std::move(next));
        }
    }
};

PermissionPolicy::PermissionPolicy(service::Service service)
    : m_service(std::move(service)), m_prompts(std::make_shared<Prompts>()) {}

void PermissionPolicy::handle(const shell::AppHandle& app, std::string_view label,
                              const shell::PermissionRequest& request,
                              shell::PermissionReply reply) const {
    assert_main_thread();
    Prompts::decide_and_reply(app, m_service, m_prompts,
                              Prompts::Waiting{std::string(label), request, std::move(reply)});
}

}  // namespace vellomar::permissions
