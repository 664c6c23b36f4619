// A native Wayland window for the compositor tests: an xdg toplevel with the given app id and title,
// painted with a known picture (a colour ramp over x, the given colour's blue over y), until it is
// closed or the test ends it. Prints "shown" once the compositor has shown it.
//   orvalen-test-window APP_ID TITLE [RRGGBB]

#include "wayland/xdg-shell-client.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

struct Window {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* base = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    std::uint32_t colour = 0x3366cc;
    int width = 320, height = 200;
    bool configured = false;
    bool closed = false;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* w = static_cast<Window*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        w->compositor =
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        w->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        w->base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

wl_buffer* paint(Window& w) {
    const int stride = w.width * 4;
    const int size = stride * w.height;
    const int fd = memfd_create("orvalen-test-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        std::exit(3);
    auto* pixels =
        static_cast<std::uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            const std::uint32_t red = (x * 255 / (w.width - 1)) & 0xff;
            const std::uint32_t green = (w.colour >> 8) & 0xff;
            const std::uint32_t blue = (w.colour & 0xff) * y / (w.height - 1);
            pixels[y * w.width + x] = 0xff000000u | red << 16 | green << 8 | blue;
        }
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w.width, w.height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s APP_ID TITLE [RRGGBB]\n", argv[0]);
        return 2;
    }
    Window w;
    if (argc > 3)
        w.colour = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 16));
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 3;
    static const wl_registry_listener registryListener{onGlobal, onGlobalRemove};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &w);
    wl_display_roundtrip(display);
    if (!w.compositor || !w.shm || !w.base)
        return 3;

    static const xdg_wm_base_listener baseListener{
        [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};
    xdg_wm_base_add_listener(w.base, &baseListener, &w);
    w.surface = wl_compositor_create_surface(w.compositor);
    w.xdgSurface = xdg_wm_base_get_xdg_surface(w.base, w.surface);
    static const xdg_surface_listener surfaceListener{
        [](void* data, xdg_surface* surface, std::uint32_t serial) {
            xdg_surface_ack_configure(surface, serial);
            static_cast<Window*>(data)->configured = true;
        }};
    xdg_surface_add_listener(w.xdgSurface, &surfaceListener, &w);
    w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
    static const xdg_toplevel_listener toplevelListener{
        [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
            auto* self = static_cast<Window*>(data);
            if (width > 1 && height > 1) {
                self->width = width;
                self->height = height;
            }
        },
        [](void* data, xdg_toplevel*) { static_cast<Window*>(data)->closed = true; },
        [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {}, [](void*, xdg_toplevel*, wl_array*) {}};
    xdg_toplevel_add_listener(w.toplevel, &toplevelListener, &w);
    xdg_toplevel_set_app_id(w.toplevel, argv[1]);
    xdg_toplevel_set_title(w.toplevel, argv[2]);
    wl_surface_commit(w.surface);

    int shownSize = 0;
    while (!w.closed && wl_display_dispatch(display) >= 0) {
        if (w.configured && shownSize != w.width * 100000 + w.height) {
            shownSize = w.width * 100000 + w.height;
            wl_buffer* buffer = paint(w);
            wl_surface_attach(w.surface, buffer, 0, 0);
            wl_surface_damage(w.surface, 0, 0, w.width, w.height);
            wl_surface_commit(w.surface);
            wl_display_roundtrip(display);
            std::printf("shown %dx%d\n", w.width, w.height);
            std::fflush(stdout);
        }
    }
    wl_display_disconnect(display);
    return 0;
}
