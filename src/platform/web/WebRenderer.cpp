#include "platform/web/WebRenderer.h"

#include <memory>

#include "platform/Assets.h"
#include "platform/World.h"
#include "platform/web/WebImports.h"

namespace tr {
namespace {
// What a sprite keeps in Sprite::backend: the host's id of its image.
struct WebImage {
    int id;
};
int nextImageId = 1;
}  // namespace

int WebRenderer::imageId(const Sprite& s) {
    if (s.file.empty()) return 0;
    if (!s.backend) {
        auto img = std::make_shared<WebImage>(WebImage{nextImageId++});
        tr_image_register(img->id, s.file.data(), s.file.size());
        s.backend = img;
    }
    return static_cast<WebImage*>(s.backend.get())->id;
}

bool WebRenderer::drawIfNeeded(World& world) {
    if (haveLast_ && drawSignature(world) == last_) return false;
    draw(world);
    return true;
}

void WebRenderer::draw(World& world) {
    buildDrawList(world, list_);
    const Color& bg = list_.background;
    tr_canvas_begin(world.screenWidth(), world.screenHeight(), bg.r, bg.g, bg.b);
    for (const DrawCommand& d : list_.commands) {
        const Color& c = d.color;
        const Rect& r = d.rect;
        switch (d.kind) {
        case DrawCommand::Picture:
            if (int id = imageId(*d.sprite))
                tr_draw_image(id, r.x, r.y, r.w, r.h, (d.flipX ? 1 : 0) | (d.flipY ? 2 : 0), c.r, c.g, c.b, c.a);
            break;
        case DrawCommand::Fill:
            tr_fill_rect(r.x, r.y, r.w, r.h, c.r, c.g, c.b, c.a);
            break;
        case DrawCommand::Label:
            tr_draw_text(d.text->data(), d.text->size(), d.size, d.bold ? 1 : 0, static_cast<int>(d.alignH),
                         static_cast<int>(d.alignV), r.x, r.y, r.w, r.h, c.r, c.g, c.b, c.a);
            break;
        }
    }
    tr_canvas_end();
    last_ = drawSignature(world);
    haveLast_ = true;
}

}  // namespace tr
