// Screenshots from wlroots compositors through wlr-screencopy: each output copied by the compositor into
// shared memory of this process (no file anywhere), laid out where the compositor places the outputs.

#include "platform/linux/session.h"
#include "platform/linux/wayland_client.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland/wlr-screencopy-unstable-v1-client.h>

namespace platform {

namespace {

constexpr std::chrono::milliseconds kCaptureLimit{3000};

struct Output {
    wl_output* output = nullptr;
    int x = 0, y = 0; // where the compositor places it
};

// One output's copy, in flight.
struct Copy {
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    bool bufferKnown = false, done = false, failed = false, yInvert = false;
    void* memory = MAP_FAILED;
    std::size_t size = 0;
    wl_buffer* buffer = nullptr;

    ~Copy() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (memory != MAP_FAILED)
            munmap(memory, size);
    }
};

// Blue, green, red at their byte offsets in one pixel, for the little-endian shm formats a compositor
// offers; nothing for any other.
std::optional<std::array<int, 3>> channels(std::uint32_t format) {
    switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
        return std::array<int, 3>{0, 1, 2};
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
        return std::array<int, 3>{2, 1, 0};
    default:
        return std::nullopt;
    }
}

class WlrScreen final : public ScreenCapturer {
public:
    WlrScreen(std::unique_ptr<WaylandClient> client, zwlr_screencopy_manager_v1* manager, wl_shm* shm)
        : client_(std::move(client)), manager_(manager), shm_(shm) {
        _bindOutputs();
    }

    ~WlrScreen() override {
        for (auto& o : outputs_)
            wl_output_destroy(o.output);
        wl_shm_destroy(shm_);
        zwlr_screencopy_manager_v1_destroy(manager_);
        client_->pump();
    }

    std::optional<Frame> capture() override {
        if (!client_->pump() || outputs_.empty())
            return std::nullopt;
        std::vector<std::unique_ptr<Copy>> copies;
        std::vector<zwlr_screencopy_frame_v1*> frames;
        for (auto& o : outputs_) {
            copies.push_back(std::make_unique<Copy>());
            auto* frame = zwlr_screencopy_manager_v1_capture_output(manager_, 0, o.output);
            zwlr_screencopy_frame_v1_add_listener(frame, &frameListener, copies.back().get());
            frames.push_back(frame);
        }
        const auto allDone = [&] {
            return std::all_of(copies.begin(), copies.end(),
                               [](const auto& c) { return c->done || c->failed; });
        };
        const bool finished = client_->waitUntil(
            [&] {
                for (std::size_t i = 0; i < copies.size(); ++i)
                    if (copies[i]->bufferKnown && !copies[i]->buffer && !copies[i]->failed)
                        _copy(*copies[i], frames[i]);
                return allDone();
            },
            kCaptureLimit);
        for (auto* frame : frames)
            zwlr_screencopy_frame_v1_destroy(frame);
        std::optional<Frame> result;
        if (finished && std::none_of(copies.begin(), copies.end(), [](const auto& c) { return c->failed; }))
            result = _compose(copies);
        client_->pump();
        return result;
    }

    Capability capability() override {
        if (client_->broken())
            return Capability::unavailable("The connection to the desktop was lost.");
        return {};
    }

private:
    void _bindOutputs() {
        static const wl_output_listener listener{
            [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
               std::int32_t, const char*, const char*, std::int32_t) {
                auto* o = static_cast<Output*>(data);
                o->x = x;
                o->y = y;
            },
            [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
            [](void*, wl_output*) {},
            [](void*, wl_output*, std::int32_t) {},
            [](void*, wl_output*, const char*) {},
            [](void*, wl_output*, const char*) {}};
        for (const auto* global : client_->findAll(wl_output_interface.name))
            outputs_.push_back({static_cast<wl_output*>(client_->bind(*global, &wl_output_interface, 2))});
        // The listeners hold addresses into the vector: only once it is complete.
        for (auto& o : outputs_)
            wl_output_add_listener(o.output, &listener, &o);
        client_->roundtrip();
    }

    void _copy(Copy& c, zwlr_screencopy_frame_v1* frame) {
        c.size = static_cast<std::size_t>(c.stride) * c.height;
        if (!channels(c.format) || c.width == 0 || c.height == 0 || c.stride < c.width * 4) {
            c.failed = true;
            return;
        }
        const int fd = memfd_create("orvalen-screen", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(c.size)) != 0) {
            if (fd >= 0)
                close(fd);
            c.failed = true;
            return;
        }
        c.memory = mmap(nullptr, c.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (c.memory == MAP_FAILED) {
            close(fd);
            c.failed = true;
            return;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(c.size));
        c.buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(c.width),
                                             static_cast<std::int32_t>(c.height),
                                             static_cast<std::int32_t>(c.stride), c.format);
        wl_shm_pool_destroy(pool);
        close(fd);
        zwlr_screencopy_frame_v1_copy(frame, c.buffer);
    }

    std::optional<Frame> _compose(const std::vector<std::unique_ptr<Copy>>& copies) const {
        int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (std::size_t i = 0; i < copies.size(); ++i) {
            left = std::min(left, outputs_[i].x);
            top = std::min(top, outputs_[i].y);
            right = std::max(right, outputs_[i].x + static_cast<int>(copies[i]->width));
            bottom = std::max(bottom, outputs_[i].y + static_cast<int>(copies[i]->height));
        }
        if (right <= left || bottom <= top)
            return std::nullopt;
        Frame frame;
        frame.width = right - left;
        frame.height = bottom - top;
        frame.pixels.assign(
            static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4, 0);
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const Copy& c = *copies[i];
            const auto order = *channels(c.format);
            for (std::uint32_t row = 0; row < c.height; ++row) {
                const std::uint32_t from = c.yInvert ? c.height - 1 - row : row;
                const auto* in =
                    static_cast<const std::uint8_t*>(c.memory) + static_cast<std::size_t>(from) * c.stride;
                std::uint8_t* out =
                    frame.pixels.data() +
                    (static_cast<std::size_t>(outputs_[i].y - top + static_cast<int>(row)) * frame.width +
                     static_cast<std::size_t>(outputs_[i].x - left)) *
                        4;
                for (std::uint32_t x = 0; x < c.width; ++x) {
                    out[x * 4 + 0] = in[x * 4 + order[0]];
                    out[x * 4 + 1] = in[x * 4 + order[1]];
                    out[x * 4 + 2] = in[x * 4 + order[2]];
                    out[x * 4 + 3] = 255;
                }
            }
        }
        return frame;
    }

    static constexpr zwlr_screencopy_frame_v1_listener frameListener{
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
           std::uint32_t height, std::uint32_t stride) {
            auto* c = static_cast<Copy*>(data);
            c->format = format;
            c->width = width;
            c->height = height;
            c->stride = stride;
            c->bufferKnown = true;
        },
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
            static_cast<Copy*>(data)->yInvert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
        },
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
            static_cast<Copy*>(data)->done = true;
        },
        [](void* data, zwlr_screencopy_frame_v1*) { static_cast<Copy*>(data)->failed = true; }};

    std::unique_ptr<WaylandClient> client_;
    zwlr_screencopy_manager_v1* manager_;
    wl_shm* shm_;
    std::vector<Output> outputs_;
};

} // namespace

std::unique_ptr<ScreenCapturer> makeWlrScreen() {
    auto client = WaylandClient::connect();
    if (!client)
        return nullptr;
    const auto* manager = client->find(zwlr_screencopy_manager_v1_interface.name);
    const auto* shm = client->find(wl_shm_interface.name);
    if (!manager || !shm)
        return nullptr;
    auto* boundManager = static_cast<zwlr_screencopy_manager_v1*>(
        client->bind(*manager, &zwlr_screencopy_manager_v1_interface, 1));
    auto* boundShm = static_cast<wl_shm*>(client->bind(*shm, &wl_shm_interface, 1));
    return std::make_unique<WlrScreen>(std::move(client), boundManager, boundShm);
}

} // namespace platform
