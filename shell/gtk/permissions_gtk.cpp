/*
 * Carries permission decisions between the engine and the window's handlers by routes that have to
 * agree. A request becomes a PermissionRequest for the handler, whose reply comes back through a
 * shared PendingRequest; a state query is answered on the spot from the handler's return value; a
 * script applies the granted origins inside the documents. The question to the user is a dialog
 * whose PromptContext lives as long as its signal connection. PendingRequest and PromptContext
 * both empty themselves on the first answer, so the fallback given on destruction then does
 * nothing.
 */
#include "shell/gtk/permissions_gtk.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/gtk/gobject_ptr.h"

namespace vellomar::shell::gtk {

namespace {

// Owns a request until it is answered; one dropped unanswered is denied, as the engine
// expects every request to be answered.
class PendingRequest {
public:
    // Takes a reference of its own, because the handler may answer after the engine's signal has
    // returned.
    explicit PendingRequest(WebKitPermissionRequest* request)
        : m_request(GObjectPtr<WebKitPermissionRequest>::retain(request)) {}

    ~PendingRequest() { answer(PermissionAnswer::Deny); }

    // A copy would hold the same request, and whichever was destroyed first would deny it while
    // the other still waited for its answer.
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;

    // The first answer drops the reference, so a second call returns at the check. After Allow,
    // for instance, the destructor's Deny finds no request and the engine hears nothing more.
    void answer(PermissionAnswer given) {
        if (!m_request) {
            return;
        }
        switch (given) {
            case PermissionAnswer::Allow:
                webkit_permission_request_allow(m_request.get());
                break;
            case PermissionAnswer::Deny:
                webkit_permission_request_deny(m_request.get());
                break;
        }
        m_request.reset();
    }

private:
    GObjectPtr<WebKitPermissionRequest> m_request;
};

// The kind comes from the request's GObject type. One media request can cover several devices: a
// page asking for sound and picture together yields microphone and camera both true, and the
// handler gives one answer for the pair. Types not tested for here still reach the handler, as
// Other.
PermissionRequest describe(WebKitPermissionRequest* request, url::Url page) {
    PermissionRequest out;
    out.page = std::move(page);
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        out.kind = PermissionKind::Notifications;
    } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        out.kind = PermissionKind::Media;
        out.media.microphone = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
        out.media.camera = webkit_user_media_permission_is_for_video_device(media) != FALSE;
        out.media.screen = webkit_user_media_permission_is_for_display_device(media) != FALSE;
    } else {
        out.kind = PermissionKind::Other;
    }
    return out;
}

struct PromptContext {
    std::function<void(PromptAnswer)> on_answer;

    // The callback is moved out before it runs, so a second answer arriving meanwhile, say because
    // the callback destroys the dialog, finds nothing to call.
    void answer(PromptAnswer given) {
        if (auto callback = std::exchange(on_answer, nullptr)) {
            callback(given);
        }
    }
};

// Responses other than the two buttons, such as the one Escape gives, count as dismissed. The
// answer goes first because destroying the dialog drops the connection, and with it `context`,
// which must not be touched afterwards.
void prompt_response_cb(GtkDialog* dialog, gint response, gpointer data) noexcept {
    auto* context = static_cast<PromptContext*>(data);
    switch (response) {
        case GTK_RESPONSE_ACCEPT:
            context->answer(PromptAnswer::Accepted);
            break;
        case GTK_RESPONSE_REJECT:
            context->answer(PromptAnswer::Refused);
            break;
        default:
            context->answer(PromptAnswer::Dismissed);
            break;
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs when the signal connection goes, whichever way the dialog ends, and is the one place that
// frees the context.
void prompt_destroyed(gpointer data, GClosure* /*closure*/) noexcept {
    auto* context = static_cast<PromptContext*>(data);
    // Destroyed with its window, before any button.
    context->answer(PromptAnswer::Dismissed);
    delete context;
}

}  // namespace

void enable_media_capture(WebKitSettings* settings) {
    webkit_settings_set_enable_media_stream(settings, TRUE);
#ifdef VELLOMAR_FAKE_CAPTURE_DEVICES
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
}

void forward_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                const PermissionHandler& handler) {
    // Shared because std::function needs a copyable callable and PendingRequest is not copyable.
    // If the handler drops the last copy of its callback without calling it, the request is denied
    // at that moment.
    auto pending = std::make_shared<PendingRequest>(request);
    // This is the address of the top document, even when a frame inside it asked.
    const char* uri = webkit_web_view_get_uri(view);
    auto page = url::parse(uri != nullptr ? uri : "");
    if (!page || !handler) {
        pending->answer(PermissionAnswer::Deny);
        return;
    }
    handler(describe(request, std::move(*page)),
            [pending](PermissionAnswer answer) { pending->answer(answer); });
}

bool answer_permission_query(WebKitPermissionStateQuery* query,
                             const PermissionStateHandler& handler) {
    const char* name = webkit_permission_state_query_get_name(query);
    PermissionRequest asked;
    if (g_strcmp0(name, "microphone") == 0) {
        asked.kind = PermissionKind::Media;
        asked.media.microphone = true;
    } else if (g_strcmp0(name, "camera") == 0) {
        asked.kind = PermissionKind::Media;
        asked.media.camera = true;
    } else if (g_strcmp0(name, "notifications") == 0) {
        asked.kind = PermissionKind::Notifications;
    } else {
        // The query has not been finished yet, so the engine can still answer it.
        return false;
    }
    // Denied stands unless the handler says otherwise: a missing origin, text that does not parse
    // and an empty handler all fall through to the finish call, which every query accepted above
    // has to reach.
    WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
    WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
    g_autofree char* text = origin != nullptr ? webkit_security_origin_to_string(origin) : nullptr;
    std::optional<url::Url> page;
    if (text != nullptr) {
        if (auto parsed = url::parse(text)) {
            page = std::move(*parsed);
        }
    }
    if (page && handler) {
        asked.page = std::move(*page);
        switch (handler(asked)) {
            case PermissionState::Granted:
                state = WEBKIT_PERMISSION_STATE_GRANTED;
                break;
            case PermissionState::Prompt:
                state = WEBKIT_PERMISSION_STATE_PROMPT;
                break;
            case PermissionState::Denied:
                break;
        }
    }
    webkit_permission_state_query_finish(query, state);
    return true;
}

void grant_notifications(WebKitWebContext* context, const std::vector<url::Url>& origins) {
    GList* allowed = nullptr;
    for (const auto& origin : origins) {
        // Prepending reverses the order, which does not matter here. The list and its origins stay
        // ours and are freed after the call.
        allowed =
            g_list_prepend(allowed, webkit_security_origin_new_for_uri(origin.href().c_str()));
    }
    webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

// Each document works out `permitted` once, as it starts. In a frame whose top document has
// another origin, reading window.top.location.origin throws, topOrigin stays null and the frame is
// refused even if its own origin is granted. The replaced query still calls the engine's: a
// permitted document sees the engine's microphone and camera states, and just its notification
// state is overridden. With no granted origins the list is [], `some` finds nothing and every
// document is refused.
void install_page_permission_rules(WebKitUserContentManager* content,
                                   const std::vector<url::Url>& granted_origins) {
    // The array is written into the script as a JavaScript literal. ASCII escapes keep it plain
    // whatever the addresses hold, and the replace handler substitutes malformed UTF-8 where the
    // default one would throw.
    nlohmann::json granted = nlohmann::json::array();
    for (const auto& origin : granted_origins) {
        granted.push_back(origin.href());
    }
    // It runs before the page's own scripts, so URL, Object and Promise are still the
    // engine's own; what it replaces cannot be replaced again.
    const std::string source = R"js((function () {
  "use strict";
  const granted = )js" + granted.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
                               R"js(;
  let topOrigin = null;
  try {
    topOrigin = window.top === window ? self.origin : window.top.location.origin;
  } catch (error) {
    // Another origin's document holds the top frame.
  }
  const permitted = topOrigin === self.origin &&
      granted.some(function (address) { return new URL(address).origin === self.origin; });
  const fix = function (target, name, value) {
    if (target) {
      Object.defineProperty(target, name, {value: value, writable: false, enumerable: false,
                                           configurable: false});
    }
  };
  if (typeof Notification === "function") {
    if (!permitted) {
      Object.defineProperty(Notification, "permission", {
        get: function () { return "denied"; }, enumerable: true, configurable: false
      });
    }
    const answer = permitted ? "granted" : "denied";
    fix(Notification, "requestPermission", function requestPermission(callback) {
      if (typeof callback === "function") {
        Promise.resolve().then(function () { callback(answer); });
      }
      return Promise.resolve(answer);
    });
  }
  if (typeof Permissions === "function" && Permissions.prototype.query) {
    const query = Permissions.prototype.query;
    const ruled = ["notifications", "microphone", "camera"];
    fix(Permissions.prototype, "query", function (descriptor) {
      const name = descriptor && descriptor.name;
      const asked = query.apply(this, arguments);
      if (ruled.indexOf(name) < 0) {
        return asked;
      }
      return asked.then(function (status) {
        if (!permitted || name === "notifications") {
          const state = permitted ? "granted" : "denied";
          Object.defineProperty(status, "state", {get: function () { return state; },
                                                  enumerable: true, configurable: false});
        }
        return status;
      });
    });
  }
  if (!permitted) {
    const refuse = function () {
      return Promise.reject(new DOMException("The request is not allowed in this frame.",
                                             "NotAllowedError"));
    };
    if (typeof MediaDevices === "function") {
      fix(MediaDevices.prototype, "getUserMedia", refuse);
      fix(MediaDevices.prototype, "getDisplayMedia", refuse);
    }
    if (typeof Navigator === "function" && "webkitGetUserMedia" in Navigator.prototype) {
      fix(Navigator.prototype, "webkitGetUserMedia", function (constraints, ok, failed) {
        refuse().catch(function (error) {
          if (typeof failed === "function") {
            failed(error);
          }
        });
      });
    }
  }
})();
)js";
    // Injecting into the top frame alone would leave embedded documents without the refusals, and
    // a later injection time would let page scripts get hold of the original functions first.
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
}

void show_prompt(GtkWindow* parent, const Prompt& prompt,
                 std::function<void(PromptAnswer)> on_answer) {
    // The message goes through "%s" so that a percent sign in it is shown, not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", prompt.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), prompt.title.c_str());
    // A screen reader names the dialog by its question; the title says what it is about.
    AtkObject* accessible = gtk_widget_get_accessible(dialog);
    atk_object_set_name(accessible, prompt.message.c_str());
    atk_object_set_description(accessible, prompt.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.refuse_label.c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.accept_label.c_str(), GTK_RESPONSE_ACCEPT);
    // Enter refuses: granting needs a deliberate choice.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    // The connection owns the context from here on. This function returns with the dialog still
    // open; the answer comes later, from the main loop.
    auto* context = new PromptContext{std::move(on_answer)};
    g_signal_connect_data(dialog, "response", G_CALLBACK(prompt_response_cb), context,
                          prompt_destroyed, static_cast<GConnectFlags>(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace vellomar::shell::gtk
