#include "http_util.h"

#include "faults.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <utility>

void fail(int status, const std::string& message) {
    throw HttpError{status, message};
}

void Validator::add(const std::string& field, const std::string& message) {
    addAt(Json::array({"body", field}), message);
}

void Validator::addAt(const Json& loc, const std::string& message) {
    errors_.push_back({{"loc", loc}, {"msg", "Value error, " + message}, {"type", "value_error"}});
}

void Validator::check() const {
    if (!errors_.empty())
        throw HttpError{422, errors_};
}

std::optional<std::string> Validator::text(const Json& body, const char* key, bool required, size_t maxLen) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        if (required)
            add(key, std::string(key) + " is required.");
        return std::nullopt;
    }
    if (!it->is_string()) {
        add(key, std::string(key) + " must be a text.");
        return std::nullopt;
    }
    auto value = it->get<std::string>();
    if (value.size() > maxLen) {
        add(key, std::string(key) + " is too long (at most " + std::to_string(maxLen) + " characters).");
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> Validator::textOrNull(const Json& body, const char* key, size_t maxLen) {
    return text(body, key, false, maxLen);
}

std::optional<Micros> Validator::time(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        add(key, std::string(key) + " is required.");
        return std::nullopt;
    }
    if (it->is_string()) {
        if (auto t = parseIso(it->get<std::string>()))
            return t;
    }
    add(key, std::string(key) + " must be a UTC time such as 2024-05-06T07:08:09.123Z.");
    return std::nullopt;
}

std::optional<std::int64_t> Validator::integer(const Json& body, const char* key, std::int64_t min,
                                               std::int64_t max) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) {
        add(key, std::string(key) + " must be a whole number.");
        return std::nullopt;
    }
    const auto v =
        it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
            ? max + 1
            : it->get<std::int64_t>();
    if (v < min || v > max) {
        add(key,
            std::string(key) + " must be from " + std::to_string(min) + " to " + std::to_string(max) + ".");
        return std::nullopt;
    }
    return v;
}

std::string dumpJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(dumpJson(body), "application/json");
}

void sendHtml(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    res.set_header("Content-Security-Policy", "default-src 'self'; style-src 'unsafe-inline'");
    res.set_content(html, "text/html; charset=utf-8");
}

bool jsonNestingWithin(const std::string& text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Json jsonBody(const httplib::Request& req) {
    if (req.body.size() > kMaxJsonBody)
        fail(413, "The request body is too large.");
    // Deeply nested documents would exhaust the stack when they are written out again.
    Json body = jsonNestingWithin(req.body, kMaxJsonDepth) ? Json::parse(req.body, nullptr, false) : Json();
    if (body.is_discarded() || !body.is_object()) {
        Validator v;
        v.addAt(Json::array({"body"}), "The body must be a JSON object.");
        v.check();
    }
    return body;
}

std::string htmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

bool isLoopback(const httplib::Request& req) {
    const auto& a = req.remote_addr;
    return a == "::1" || a.rfind("127.", 0) == 0 || a.rfind("::ffff:127.", 0) == 0;
}

std::string bearerToken(const httplib::Request& req) {
    const std::string h = req.get_header_value("Authorization");
    if (h.size() > 7 && (h.compare(0, 7, "Bearer ") == 0 || h.compare(0, 7, "bearer ") == 0))
        return h.substr(7);
    return {};
}

namespace {

// The route's answer as a faulted reply: same status and headers, its body sent slowly, hugely or half.
void misbehave(const Fault& fault, httplib::Response& res) {
    const auto content = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    std::string type = res.get_header_value("Content-Type");
    if (type.empty())
        type = "application/json";
    if (fault.reply == "trickle") {
        const std::size_t piece = std::max<std::size_t>(1, (content->size() + 7) / 8);
        const auto interval = std::chrono::milliseconds(fault.intervalMs);
        res.set_content_provider(
            content->size(), type,
            [content, piece, interval](size_t offset, size_t length, httplib::DataSink& sink) {
                std::this_thread::sleep_for(interval);
                return sink.write(content->data() + offset, std::min(piece, length));
            });
    } else if (fault.reply == "huge") {
        constexpr std::size_t kPadding = std::size_t(12) << 20;
        res.set_chunked_content_provider(type, [content](size_t offset, httplib::DataSink& sink) {
            if (offset >= kPadding) {
                if (!sink.write(content->data(), content->size()))
                    return false;
                sink.done();
                return true;
            }
            static const std::string spaces(64 * 1024, ' ');
            return sink.write(spaces.data(), std::min(spaces.size(), kPadding - offset));
        });
    } else if (fault.reply == "stall") {
        const auto stall = std::chrono::milliseconds(fault.delayMs > 0 ? fault.delayMs : 10000);
        auto started = std::make_shared<bool>(false);
        res.set_content_provider(content->size(), type,
                                 [content, stall, started](size_t, size_t, httplib::DataSink& sink) {
                                     if (!std::exchange(*started, true) && content->size() >= 2)
                                         return sink.write(content->data(), content->size() / 2);
                                     std::this_thread::sleep_for(stall);
                                     return false; // the connection closes with the body unfinished
                                 });
    }
}

} // namespace

void sendFault(const Fault& fault, httplib::Response& res) {
    sendJson(res, fault.status, {{"detail", fault.message()}});
    if (!fault.retryAfter.empty())
        res.set_header("Retry-After", fault.retryAfter);
}

httplib::Server::Handler guarded(Handler handler) {
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        if (const auto fault = takeHeldFault()) {
            sendFault(*fault, res);
            return;
        }
        struct Reply {
            httplib::Response& res;
            ~Reply() {
                if (const auto fault = takeHeldReply())
                    misbehave(*fault, res);
            }
        } reply{res};
        try {
            handler(req, res);
        } catch (const HttpError& e) {
            sendJson(res, e.status, {{"detail", e.detail}});
            if (e.status == 401)
                res.set_header("WWW-Authenticate", "Bearer");
        } catch (const std::exception& e) {
            std::cerr << "error in " << req.method << " " << req.path << ": " << e.what() << std::endl;
            sendJson(res, 500, {{"detail", "The service had a problem. Try again in a minute."}});
        }
    };
}
