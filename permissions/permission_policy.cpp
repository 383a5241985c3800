/*
 * Answers the permission requests of pages. A verdict is computed from the request, the page's
 * origin and the remembered answers; it is either just reported or acted upon, with a prompt where
 * a device has no answer yet. A policy has one prompt open at a time for all windows, and further
 * requests that need one wait in a queue. An answer given by button is stored before the waiting
 * requests are decided again, so it can settle several. The prompt state is shared with the
 * dialog's callback, which may outlive the policy.
 */
#include "permissions/permission_policy.h"

#include <string>
#include <utility>

#include "common/main_thread.h"
#include "common/translate.h"

namespace vellomar::permissions {

namespace {

// Both labels are only marked for the catalogue here; media_prompt translates them when a prompt
// is made.
constexpr const char* accept_label = translatable("Allow");
constexpr const char* refuse_label = translatable("Don't Allow");

// The remembered answer as a choice: true allowed, false refused, none not asked yet.
std::optional<bool> remembered(const store::Settings& settings, store::MediaKind kind) {
    const auto answer = settings.media_answer(kind);
    if (!answer) {
        return std::nullopt;
    }
    return *answer == store::MediaAnswer::Allow;
}

}  // namespace

std::vector<url::Url> notification_origins(const service::Service& service) {
    return {service.base_url()};
}

Decision decide(const shell::PermissionRequest& request, bool from_service,
                const store::Settings& settings) {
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
    // The fixed refusals come before the remembered answers, so a stored Allow cannot admit a page
    // from elsewhere or a request that includes the screen. A request naming no device is refused
    // too.
    const shell::MediaDevices& wanted = request.media;
    // Screen capture is not offered: nothing in the service needs it.
    if (!from_service || wanted.screen || (!wanted.microphone && !wanted.camera)) {
        return {Verdict::Deny, {}};
    }
    // Collects the devices without an answer, so the prompt names just those. If both are wanted
    // and the microphone is already allowed, the result is Ask for the camera alone; if the
    // microphone was refused, the whole request is denied and the camera is not asked about.
    shell::MediaDevices unknown;
    if (wanted.microphone) {
        const auto answer = remembered(settings, store::MediaKind::Microphone);
        // Comparing the optional with false matches a stored refusal only; an empty one, not asked
        // yet, passes on to the next line.
        if (answer == false) {
            return {Verdict::Deny, {}};
        }
        unknown.microphone = !answer.has_value();
    }
    if (wanted.camera) {
        const auto answer = remembered(settings, store::MediaKind::Camera);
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

// The last branch takes the microphone without testing for it. That holds because decide returns
// Ask only with at least one device set.
shell::Prompt media_prompt(const shell::MediaDevices& devices) {
    shell::Prompt prompt;
    if (devices.microphone && devices.camera) {
        prompt.title = tr("Camera and microphone");
        prompt.message = tr("Allow Vellomar to use your camera and microphone?");
    } else if (devices.camera) {
        prompt.title = tr("Camera");
        prompt.message = tr("Allow Vellomar to use your camera?");
    } else {
        prompt.title = tr("Microphone");
        prompt.message = tr("Allow Vellomar to use your microphone?");
    }
    prompt.accept_label = tr(accept_label);
    prompt.refuse_label = tr(refuse_label);
    return prompt;
}

// The open prompt and the requests waiting for it.
struct PermissionPolicy::Prompts {
    // What it takes to settle a request later: the label to find its window again and the reply to
    // call. It is moved from step to step, and each path ends in one reply.
    struct Waiting {
        std::string label;
        shell::PermissionRequest request;
        shell::PermissionReply reply;
    };

    // True from just before a dialog is shown until its answer arrives.
    bool open = false;
    std::vector<Waiting> waiting;

    std::shared_ptr<store::Settings> settings;

    // Decides from the current settings on each call, so a request that waited meets the answers
    // given in the meantime. It then replies, queues the request or opens a prompt.
    static void decide_and_reply(const shell::AppHandle& app, const service::Service& service,
                                 const std::shared_ptr<Prompts>& prompts, Waiting waiting) {
        const bool from_service = service.is_service_origin(waiting.request.page);
        const Decision decision = decide(waiting.request, from_service, *prompts->settings);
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
        // The window may have closed while the request waited. With nowhere to show a prompt the
        // request is refused, and the flag stays false so that the next one can still ask.
        auto window = app->get_window(waiting.label);
        if (!window) {
            waiting.reply(shell::PermissionAnswer::Deny);
            return;
        }
        // Set before the call: if the callback ran inside it, setting the flag afterwards would
        // leave it true with no dialog open.
        prompts->open = true;
        const shell::MediaDevices asked = decision.ask;
        // Sharing the request keeps the callback copyable whatever the reply's type. The callback
        // moves the request out, so it is good for one call.
        auto held = std::make_shared<Waiting>(std::move(waiting));
        window->ask(media_prompt(asked),
                    [app, service, prompts, asked, held](shell::PromptAnswer answer) {
                        answered(app, service, prompts, asked, std::move(*held), answer);
                    });
    }

    static void answered(const shell::AppHandle& app, const service::Service& service,
                         const std::shared_ptr<Prompts>& prompts, const shell::MediaDevices& asked,
                         Waiting waiting, shell::PromptAnswer answer) {
        // Cleared first, because the calls below may open the next prompt; left set, they would
        // queue requests behind a dialog that is gone.
        prompts->open = false;
        if (answer == shell::PromptAnswer::Dismissed) {
            // A dialog closed without a button is no answer to remember.
            waiting.reply(shell::PermissionAnswer::Deny);
        } else {
            const auto given = answer == shell::PromptAnswer::Accepted ? store::MediaAnswer::Allow
                                                                       : store::MediaAnswer::Deny;
            // Stores the answer just for devices the prompt named, so an earlier answer for the
            // other one stands.
            if (asked.microphone) {
                prompts->settings->set_media_answer(store::MediaKind::Microphone, given);
            }
            if (asked.camera) {
                prompts->settings->set_media_answer(store::MediaKind::Camera, given);
            }
            // Decides again instead of passing the button on, so that both stored answers count: a
            // microphone allowed earlier and a camera accepted now give Allow.
            decide_and_reply(app, service, prompts, std::move(waiting));
        }
        // The answer may settle the requests that waited; the first that still needs one
        // opens the next prompt and the rest wait again.
        auto queued = std::exchange(prompts->waiting, {});
        // Walks a list taken out of the queue, since decide_and_reply may push into the queue and
        // would invalidate the iteration. After a camera is allowed, a waiting camera request is
        // granted at once, while one for an unanswered microphone opens a prompt.
        for (auto& next : queued) {
            decide_and_reply(app, service, prompts, std::move(next));
        }
    }
};

PermissionPolicy::PermissionPolicy(service::Service service,
                                   std::shared_ptr<store::Settings> settings)
    : m_service(std::move(service)), m_prompts(std::make_shared<Prompts>()) {
    // The settings are dereferenced without a test for each decision, so the pointer must not be
    // null.
    m_prompts->settings = std::move(settings);
}

// Gives the verdict that handle would act on, without prompting or storing anything. While a
// dialog is open, its devices still count as unanswered.
shell::PermissionState PermissionPolicy::state(const shell::PermissionRequest& request) const {
    const bool from_service = m_service.is_service_origin(request.page);
    switch (decide(request, from_service, *m_prompts->settings).verdict) {
        case Verdict::Allow:
            return shell::PermissionState::Granted;
        case Verdict::Ask:
            return shell::PermissionState::Prompt;
        case Verdict::Deny:
            break;
    }
    return shell::PermissionState::Denied;
}

// Label and request are copied because they may have to wait after the caller's references end.
// The method is const yet changes the shared prompt state, which has no lock and relies on the
// main thread.
void PermissionPolicy::handle(const shell::AppHandle& app, std::string_view label,
                              const shell::PermissionRequest& request,
                              shell::PermissionReply reply) const {
    assert_main_thread();
    Prompts::decide_and_reply(app, m_service, m_prompts,
                              Prompts::Waiting{std::string(label), request, std::move(reply)});
}

}  // namespace vellomar::permissions
