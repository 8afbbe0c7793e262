#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "engine/FrameProfile.h"
#include "engine/Input.h"
#include "engine/InputSystem.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/render/Render.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Window.h"
#include "engine/ui/Button.h"
#include "engine/ui/FontAtlas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/PointerTarget.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"

namespace flycar {

namespace {

glm::vec2 g_canvas{Ui::kDesignWidth, Ui::kDesignHeight};
constexpr float kStatsFontSize = 14.0f;

// ---- drawing through Dear ImGui (windowed runs only) --------------------------------------

// The font atlas, while the interface draws (one for all worlds that draw).
FontAtlas* g_atlas = nullptr;
int g_imguiUsers = 0;
bool g_imguiFailed = false;  // the renderer could not start: told once, not tried every frame

// `atlas` starts building its glyphs on a worker while the renderer compiles its program.
bool StartImGui(FontAtlas& atlas) {
  if (g_imguiFailed) return false;
  if (g_imguiUsers > 0) {
    ++g_imguiUsers;
    return true;
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    Log::Error("cannot start the interface renderer; the interface is not drawn");
    ImGui::DestroyContext();
    g_imguiFailed = true;
    return false;
  }
  ++g_imguiUsers;
  // The renderer's shader and buffers. Making them uploads the atlas in full colour, so a blank
  // 1 x 1 picture stands in for it, its full-colour copy included: ImGui would otherwise
  // rasterise its built-in font only for that upload. The fonts the interface draws with go in a
  // one-channel texture of the atlas's own (FontAtlas), which replaces this atlas whole. While
  // the worker builds that, the main thread allocates nothing through ImGui (ImGui counts each
  // allocation in its context without a lock) until the atlas's Update takes the build over.
  ImFontAtlas& blank = *io.Fonts;
  blank.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(1));
  blank.TexPixelsAlpha8[0] = 0;
  blank.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
  blank.TexPixelsRGBA32[0] = 0;
  blank.TexWidth = blank.TexHeight = 1;
  atlas.BuildSoon();
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  return true;
}

void StopImGui() {
  if (--g_imguiUsers > 0) return;
  delete g_atlas;
  g_atlas = nullptr;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext();
}

ImFont* FontFor(float size, bool bold) { return g_atlas->Font(size, bold); }

ImU32 ToImColor(const glm::vec4& c) {
  const glm::vec4 k = glm::clamp(c, 0.0f, 1.0f);
  return ImGui::ColorConvertFloat4ToU32(ImVec4(k.r, k.g, k.b, k.a));
}

// Canvas (origin bottom-left) to ImGui (origin top-left).
ImVec2 ToIm(const glm::vec2& p) { return ImVec2(p.x, g_canvas.y - p.y); }

ImTextureID TextureId(const Texture& t) {
  return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(t.GpuHandle()));
}

void DrawPanel(ImDrawList& dl, const UiRect& r, const Panel& p, const glm::vec4& tint) {
  const auto c = r.ScreenCorners();
  const bool upright = std::abs(c[0].y - c[1].y) < 0.01f && std::abs(c[0].x - c[3].x) < 0.01f;
  const ImU32 fill = ToImColor(p.color * tint);
  if (upright) {
    const ImVec2 lo = ToIm(c[3]), hi = ToIm(c[1]);
    dl.AddRectFilled(lo, hi, fill, p.cornerRadius);
    if (p.borderWidth > 0.0f)
      dl.AddRect(lo, hi, ToImColor(p.borderColor * glm::vec4(1, 1, 1, tint.a)), p.cornerRadius, 0, p.borderWidth);
  } else {
    dl.AddQuadFilled(ToIm(c[0]), ToIm(c[1]), ToIm(c[2]), ToIm(c[3]), fill);
  }
}

void DrawImage(ImDrawList& dl, const UiRect& r, const Image& img, const glm::vec4& tint) {
  auto c = r.ScreenCorners();
  const ImU32 color = ToImColor(img.color * tint);
  if (!img.texture) {
    dl.AddQuadFilled(ToIm(c[0]), ToIm(c[1]), ToIm(c[2]), ToIm(c[3]), color);
    return;
  }
  if (img.preserveAspect && img.texture->height() > 0) {
    // Shrink the quad about its centre to the picture's aspect.
    const Rect rect = r.LocalRect();
    const float want = static_cast<float>(img.texture->width()) / img.texture->height();
    const float have = rect.height > 0 ? rect.width / rect.height : want;
    const glm::vec2 centre = (c[0] + c[2]) * 0.5f;
    const glm::vec2 k = have > want ? glm::vec2(want / have, 1.0f) : glm::vec2(1.0f, have / want);
    const glm::vec2 ex = (c[1] - c[0]) * 0.5f * k.x, ey = (c[3] - c[0]) * 0.5f * k.y;
    c = {centre - ex - ey, centre + ex - ey, centre + ex + ey, centre - ex + ey};
  }
  dl.AddImageQuad(TextureId(*img.texture), ToIm(c[0]), ToIm(c[1]), ToIm(c[2]), ToIm(c[3]), ImVec2(0, 1),
                  ImVec2(1, 1), ImVec2(1, 0), ImVec2(0, 0), color);
}

void DrawLabel(ImDrawList& dl, const UiRect& r, const Label& l, const glm::vec4& tint) {
  if (l.text.empty()) return;
  ImFont* font = FontFor(l.fontSize * Window::UiScale(), l.bold);  // crisp when scaled up
  const Rect rect = r.ScreenRect();
  const char* begin = l.text.data();
  const char* end = begin + l.text.size();
  // A text too wide or too tall for its box (a longer language, a big number) is drawn smaller,
  // down to three fifths of its size, rather than over its neighbours.
  float fontSize = l.fontSize;
  ImVec2 size = font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, begin, end);
  if (rect.width > 0.0f && rect.height > 0.0f && (size.x > rect.width || size.y > rect.height)) {
    const float k = std::max(0.6f, std::min(rect.width / size.x, rect.height / size.y));
    fontSize *= k;
    size = font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, begin, end);
  }
  l.SetDrawn({{size.x, size.y}, {rect.width, rect.height}});
  const int a = static_cast<int>(l.alignment);
  const float fx = (a % 3) * 0.5f;        // 0 left, 0.5 centre, 1 right
  const float fy = (a / 3) * 0.5f;        // 0 top, 0.5 middle, 1 bottom
  const float top = g_canvas.y - (rect.y + rect.height);  // ImGui y of the rectangle's top
  const ImVec2 at(std::round(rect.x + (rect.width - size.x) * fx), std::round(top + (rect.height - size.y) * fy));
  if (l.outlineWidth > 0.0f) {
    const ImU32 outline = ToImColor(l.outlineColor * glm::vec4(1, 1, 1, l.color.a * tint.a));
    const float w = l.outlineWidth;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (dx || dy) dl.AddText(font, fontSize, ImVec2(at.x + dx * w, at.y + dy * w), outline, begin, end);
  }
  dl.AddText(font, fontSize, at, ToImColor(l.color * tint), begin, end);
}

// Tells the atlas the faces, sizes and characters of the labels about to be drawn.
void WantFonts(FontAtlas& atlas, const std::vector<UiRect*>& order) {
  const float scale = Window::UiScale();
  for (const UiRect* r : order)
    for (const auto& c : r->node().components())
      if (const auto* l = dynamic_cast<const Label*>(c.get()); l && c->IsActiveAndEnabled() && !l->text.empty())
        atlas.Want(l->fontSize * scale, l->bold, l->text);
}

// The elements order[from, to), each with its panel, image and label.
void DrawElements(ImDrawList& dl, const std::vector<UiRect*>& order, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to && k < order.size(); ++k) {
    const UiRect* r = order[k];
    const Node& n = r->node();
    const Button* button = n.GetComponent<Button>();
    const glm::vec4 tint = button && button->IsActiveAndEnabled() ? button->StateColor() : glm::vec4(1.0f);
    for (const auto& c : n.components()) {
      if (!c->IsActiveAndEnabled()) continue;
      if (const auto* p = dynamic_cast<const Panel*>(c.get())) DrawPanel(dl, *r, *p, tint);
      else if (const auto* i = dynamic_cast<const Image*>(c.get())) DrawImage(dl, *r, *i, tint);
      else if (const auto* l = dynamic_cast<const Label*>(c.get())) DrawLabel(dl, *r, *l, glm::vec4(1.0f));
    }
  }
}

}  // namespace

// ---- the canvas ---------------------------------------------------------------------------

glm::vec2 Ui::CanvasSize() { return g_canvas; }

float Ui::FitScale(const glm::vec2& size) {
  if (size.x <= 0.0f || size.y <= 0.0f) return 1.0f;
  const float width = std::clamp(kDesignHeight * size.x / size.y, kNarrowWidth, kDesignWidth);
  return std::min(size.x / width, size.y / kDesignHeight);
}

float Ui::CanvasScale(const glm::vec2& window, float interfaceScale) {
  if (window.x <= 0.0f || window.y <= 0.0f) return interfaceScale;
  const float fit = std::clamp(FitScale(window), 0.5f, 8.0f);
  const float roomy = std::min(window.x / kSmallestCanvas.x, window.y / kSmallestCanvas.y);
  return std::max(0.5f, std::min(fit * interfaceScale, roomy));
}
void Ui::SetCanvasSize(const glm::vec2& size) { g_canvas = glm::max(size, glm::vec2(1.0f)); }

Node* Ui::PressedBy(int id) {
  auto* w = World::CurrentOrNull();
  auto* s = w ? w->GetSystem<UiSystem>() : nullptr;
  return s ? s->PressedBy(id) : nullptr;
}

Node* Ui::HitTest(const glm::vec2& canvasPoint) {
  auto* w = World::CurrentOrNull();
  return w ? UiSystem::Ensure(*w).HitTest(canvasPoint) : nullptr;
}

// ---- system -------------------------------------------------------------------------------

UiSystem::UiSystem() = default;

UiSystem::~UiSystem() {
  if (drawReady_) StopImGui();
  if (!Window::IsOpen()) g_canvas = glm::vec2(Ui::kDesignWidth, Ui::kDesignHeight);
}

UiSystem& UiSystem::Ensure(World& world) {
  if (auto* s = world.GetSystem<UiSystem>()) return *s;
  InputSystem::Ensure(world);  // pointers come from the input state
  return world.AddSystem<UiSystem>();
}

void UiSystem::Register(UiRect* rect) {
  if (std::find(rects_.begin(), rects_.end(), rect) == rects_.end()) rects_.push_back(rect);
}

void UiSystem::Unregister(UiRect* rect) { std::erase(rects_, rect); }

void UiSystem::Collect() {
  // Canvas roots (rectangles without a rectangle above), by sorting order and then in hierarchy
  // order, then each subtree depth first: parents before children, earlier siblings before later ones.
  std::size_t count = 0;
  for (UiRect* r : rects_) {
    if (!r->IsActiveAndEnabled() || r->ParentRect()) continue;
    if (count == tops_.size()) tops_.emplace_back();
    Top& t = tops_[count++];
    t.rect = r;
    t.path.clear();
    for (const Node* n = &r->node(); n; n = n->parent()) {
      const auto& siblings = n->parent() ? n->parent()->children() : r->world().roots();
      std::size_t index = 0;
      while (index < siblings.size() && siblings[index].get() != n) ++index;
      t.path.push_back(index);
    }
    std::reverse(t.path.begin(), t.path.end());
  }
  std::sort(tops_.begin(), tops_.begin() + static_cast<std::ptrdiff_t>(count),
            [](const Top& a, const Top& b) {
              if (a.rect->sortingOrder != b.rect->sortingOrder) return a.rect->sortingOrder < b.rect->sortingOrder;
              return a.path < b.path;
            });
  order_.clear();
  const InputDevice last = Input::LastDevice();
  const bool pointerInUse = last != InputDevice::Keyboard && last != InputDevice::Gamepad;
  overImmediateFrom_ = 0;
  std::vector<const Node*>& stack = stack_;
  for (std::size_t i = 0; i < count; ++i) {
    const Top& t = tops_[i];
    stack.assign(1, &t.rect->node());
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      if (!n->ActiveInHierarchy()) continue;
      UiRect* r = n->GetComponent<UiRect>();
      if (!r || !r->enabled()) continue;  // a subtree without a rectangle is not laid out
      if (r->pointerOnly && !pointerInUse) continue;
      order_.push_back(r);
      for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(it->get());
    }
    // Canvases come by sorting order: the ones below the threshold end here so far.
    if (t.rect->sortingOrder < Ui::kOverImmediateModeOrder) overImmediateFrom_ = order_.size();
  }
}

namespace {
// Whether an element takes pointer input: a shown raycast graphic, or a pointer target of its
// own on an element without any graphic (a hidden graphic hides the surface it would press).
bool TakesInput(const Node& n) {
  bool anyGraphic = false;
  bool target = false;
  for (const auto& c : n.components()) {
    if (const auto* g = dynamic_cast<const Graphic*>(c.get())) {
      if (g->raycastTarget && g->IsActiveAndEnabled()) return true;
      anyGraphic = true;
    } else if (c->IsActiveAndEnabled() && dynamic_cast<const PointerTarget*>(c.get())) {
      target = true;
    }
  }
  return target && !anyGraphic;
}

// The first enabled pointer target on the node or above it.
Component* ReceiverOf(Node& n) {
  for (Node* at = &n; at; at = at->parent())
    for (const auto& c : at->components())
      if (c->IsActiveAndEnabled() && dynamic_cast<PointerTarget*>(c.get())) return c.get();
  return nullptr;
}
}  // namespace

Node* UiSystem::HitTest(const glm::vec2& p) {
  Collect();
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    Node& n = (*it)->node();
    if (TakesInput(n) && (*it)->ContainsScreenPoint(p)) return &n;
  }
  return nullptr;
}

Node* UiSystem::PressedBy(int id) const {
  for (const auto& p : presses_)
    if (p.id == id) return p.node.get();
  return nullptr;
}

void UiSystem::BeginFrame() {
  bool collected = false;
  for (const Pointer& p : Input::Pointers()) {
    if (p.pressed) {
      std::erase_if(presses_, [&](const Press& q) { return q.id == p.id; });
      if (!collected) {
        Collect();
        collected = true;
      }
      Node* hit = nullptr;
      for (auto it = order_.rbegin(); it != order_.rend() && !hit; ++it)
        if (TakesInput((*it)->node()) && (*it)->ContainsScreenPoint(p.position)) hit = &(*it)->node();
      if (hit) {
        Component* receiver = ReceiverOf(*hit);
        presses_.push_back(Press{p.id, Ref<Node>(receiver ? &receiver->node() : hit), Ref<Component>(receiver), p.position});
        if (auto* t = dynamic_cast<PointerTarget*>(receiver))
          t->OnPointerDown(PointerEvent{p.id, p.position, p.position, true});
      }
    }
    auto press = std::find_if(presses_.begin(), presses_.end(), [&](const Press& q) { return q.id == p.id; });
    if (press == presses_.end()) continue;
    Component* receiver = press->receiver.get();
    auto* target = receiver && receiver->IsActiveAndEnabled() ? dynamic_cast<PointerTarget*>(receiver) : nullptr;
    PointerEvent e{p.id, p.position, press->pressPosition, false};
    if (Node* n = press->node.get())
      if (const UiRect* r = n->GetComponent<UiRect>()) e.inside = n->ActiveInHierarchy() && r->ContainsScreenPoint(p.position);
    if (target && p.down && !p.pressed && p.delta != glm::vec2(0.0f)) target->OnPointerDrag(e);
    if (p.released) {
      if (target) {
        if (p.pressed && p.delta != glm::vec2(0.0f)) target->OnPointerDrag(e);
        target->OnPointerUp(e);
      }
      presses_.erase(std::find_if(presses_.begin(), presses_.end(), [&](const Press& q) { return q.id == p.id; }));
    }
  }
  // Presses whose pointer vanished (a lost window) end without a click.
  std::erase_if(presses_, [](const Press& q) {
    for (const Pointer& p : Input::Pointers())
      if (p.id == q.id) return false;
    return true;
  });
}

namespace {
// The interface is laid out in design pixels and scaled to the window.
void FitCanvasToWindow() {
  if (!Window::IsOpen()) return;
  const glm::ivec2 size = Window::Size();
  if (size.x > 0 && size.y > 0) Ui::SetCanvasSize(glm::vec2(size) / Window::UiScale());
}

// Whether an element is opaque over all of its rectangle: a square-cornered panel or a picture
// (not kept to its own shape), with no see-through pixel or tint. A button's state tints it.
bool Opaque(const Node& n) {
  if (n.GetComponent<Button>()) return false;
  if (const Panel* p = n.GetComponent<Panel>();
      p && p->IsActiveAndEnabled() && p->color.a >= 1.0f && p->cornerRadius <= 0.0f)
    return true;
  const Image* image = n.GetComponent<Image>();
  return image && image->IsActiveAndEnabled() && image->color.a >= 1.0f && !image->preserveAspect &&
         image->texture && image->texture->opaque();
}

// Whether an element is opaque over the whole canvas: nothing under it is seen.
bool CoversCanvas(const UiRect& r) {
  if (!Opaque(r.node())) return false;
  const auto c = r.ScreenCorners();  // bottom-left, bottom-right, top-right, top-left
  constexpr float kSlack = 0.01f;
  const bool upright = std::abs(c[0].y - c[1].y) < kSlack && std::abs(c[1].x - c[2].x) < kSlack &&
                       std::abs(c[2].y - c[3].y) < kSlack && std::abs(c[3].x - c[0].x) < kSlack;
  return upright && c[0].x <= kSlack && c[0].y <= kSlack && c[2].x >= g_canvas.x - kSlack &&
         c[2].y >= g_canvas.y - kSlack;
}
}  // namespace

void UiSystem::Animate() {
  // The elements, collected once a frame here for this check and for the drawing. Before the
  // 3D view is drawn: an opaque picture or panel over the whole window (the title screen's art,
  // a full-screen ad) hides it, so it is not drawn. The interface draws after the view, so any
  // such element hides it whatever lies over it.
  FitCanvasToWindow();
  Collect();
  Render::viewCovered = false;
  if (!Window::IsOpen()) return;
  for (const UiRect* r : order_)
    if (CoversCanvas(*r)) {
      Render::viewCovered = true;
      return;
    }
}

void UiSystem::Render() {
  ProfileScope profile(FrameProfile::kInterface);
  World& world = World::Current();
  // The elements as Animate collected them: nothing in between adds, hides or moves any.
  // The immediate-mode passes, once per frame after the interface.
  gui_.BeginFrame(glm::vec2(g_canvas));
  for (Component* c : world.guiComponents()) {
    if (!c->IsActiveAndEnabled()) continue;
    gui_.BeginComponent();
    c->OnGui(gui_);
  }
  if (Window::IsOpen()) Draw();
}

void UiSystem::Draw() {
  if (!drawReady_) {
    // The first frame's glyphs are drawn on a worker while the interface renderer compiles its
    // program.
    if (!g_atlas) g_atlas = new FontAtlas();
    WantFonts(*g_atlas, order_);
    if (showStats) g_atlas->Want(kStatsFontSize, true, {});
    if (!StartImGui(*g_atlas)) return;
    drawReady_ = true;
  }
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(g_canvas.x, g_canvas.y);
  const float scale = Window::UiScale();
  io.DisplayFramebufferScale = ImVec2(scale, scale);
  io.DeltaTime = Time::unscaledDelta > 0.0f ? Time::unscaledDelta : 1.0f / 60.0f;
  WantFonts(*g_atlas, order_);
  if (showStats) g_atlas->Want(kStatsFontSize, true, {});
  g_atlas->Update();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  // The scenes' canvases, then the immediate-mode commands over them, then the canvases sorted
  // over the immediate-mode pass (ads), all on top.
  DrawElements(*ImGui::GetBackgroundDrawList(), order_, 0, overImmediateFrom_);
  ImDrawList& top = *ImGui::GetForegroundDrawList();
  // Highest depth first, so lower depths land on top; equal depths keep their call order.
  const auto& commands = gui_.commands();
  drawOrder_.resize(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) drawOrder_[i] = i;
  std::stable_sort(drawOrder_.begin(), drawOrder_.end(),
                   [&](std::size_t a, std::size_t b) { return commands[a].depth > commands[b].depth; });
  for (std::size_t index : drawOrder_) {
    const Gui::Command& cmd = commands[index];
    const ImVec2 lo(cmd.rect.x, cmd.rect.y), hi(cmd.rect.x + cmd.rect.width, cmd.rect.y + cmd.rect.height);
    const auto uv = [&](int i) { return ImVec2(cmd.uv[static_cast<std::size_t>(i)].x, cmd.uv[static_cast<std::size_t>(i)].y); };
    if (cmd.texture)
      top.AddImageQuad(TextureId(*cmd.texture), lo, ImVec2(hi.x, lo.y), hi, ImVec2(lo.x, hi.y), uv(0), uv(1), uv(2), uv(3),
                       ToImColor(cmd.color));
    else top.AddRectFilled(lo, hi, ToImColor(cmd.color));
  }
  DrawElements(top, order_, overImmediateFrom_, order_.size());
  if (showStats) {
    const auto& s = Render::LastStats();
    char line[160], times[96];
    std::snprintf(line, sizeof line, "%.2f ms  %d draw calls (+%d interface)  %llu triangles", s.frameMilliseconds,
                  s.drawCalls, lastInterfaceCalls_, static_cast<unsigned long long>(s.triangles));
    std::snprintf(times, sizeof times, "work %.2f ms, swap %.2f ms", s.workMilliseconds, s.swapMilliseconds);
    ImFont* font = FontFor(kStatsFontSize, true);
    float y = 4.0f;
    for (const char* text : {line, times}) {
      top.AddRectFilled(ImVec2(4, y), ImVec2(8 + font->CalcTextSizeA(kStatsFontSize, FLT_MAX, 0, text).x, y + 20),
                        IM_COL32(0, 0, 0, 160), 3.0f);
      top.AddText(font, kStatsFontSize, ImVec2(6, y + 2), IM_COL32(255, 255, 255, 255), text);
      y += 20.0f;
    }
  }
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  ImGui_ImplOpenGL3_RenderDrawData(data);
  int calls = 0;
  for (int i = 0; i < data->CmdListsCount; ++i) calls += data->CmdLists[i]->CmdBuffer.Size;
  RecordInterfaceDrawCalls(calls);
  lastInterfaceCalls_ = calls;
}

}  // namespace flycar
