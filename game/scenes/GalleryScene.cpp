/*
 * Builds a small demonstration scene entirely in code and registers its builder under a name. The
 * builder sets the sky first, then creates the camera with its sounds, the light, the meshes, the
 * animated fan and the interface. After that the scene changes through its components and through
 * the button's callback, which steps through the shared list of skies and writes the new sky's
 * name into the caption.
 */
#include "game/scenes/GalleryScene.h"

#include <memory>
#include <vector>

#include "engine/Node.h"
#include "engine/Scenes.h"
#include "engine/World.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Listener.h"
#include "engine/render/Animation.h"
#include "engine/render/Camera.h"
#include "engine/render/Color.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Render.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/UiRect.h"
#include "plugins/joystick/Joystick.h"

namespace flycar {

namespace {

// The two skies the button switches between.
std::vector<std::shared_ptr<const SkyMaterial>> GallerySkies() {
  // The day sky keeps the defaults of SkyMaterial and gets only a name; the dusk sky overrides its
  // colours, sun and stars.
  SkyMaterial day{"Day"};
  SkyMaterial dusk{"Dusk"};
  dusk.zenith = {0.08f, 0.06f, 0.25f};
  dusk.horizon = {0.95f, 0.45f, 0.25f};
  dusk.ground = {0.15f, 0.12f, 0.15f};
  dusk.sunDirection = {-0.6f, 0.08f, 0.8f};
  dusk.sunColor = {1.0f, 0.6f, 0.3f};
  dusk.stars = true;
  return {std::make_shared<const SkyMaterial>(day), std::make_shared<const SkyMaterial>(dusk)};
}

// A white disc on a clear square, with a soft edge (the joystick's base and knob).
std::shared_ptr<const Texture> Disc(int size) {
  // All four channels start at 255, so the loop has to write only the alpha, at byte 3 of each
  // pixel.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(size) * size * 4, 255);
  const float r = size * 0.5f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The distance is taken from the pixel's centre, hence the 0.5. Alpha falls from full to
      // zero across the last pixel of the radius: with size 64 the radius is 32, pixel (63, 32)
      // lies about 31.504 from the middle and gets alpha 126, while the corners clamp to 0.
      const float d = glm::length(glm::vec2(x + 0.5f - r, y + 0.5f - r));
      px[(static_cast<std::size_t>(y) * size + x) * 4 + 3] =
          static_cast<std::uint8_t>(255.0f * glm::clamp(r - d, 0.0f, 1.0f));
    }
  return Texture::FromPixels(size, size, std::move(px), "disc");
}

// With a null parent the element is created directly in the world, as the panel, button and
// joystick are; otherwise it becomes a child of that parent.
Node& Element(World& w, Node* parent, const char* name, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size) {
  Node& n = parent ? parent->CreateChild(name) : w.CreateNode(name);
  n.AddComponent<UiRect>().Place(anchor, offset, size);
  return n;
}

void BuildGallery(World& w) {
  // Being static, the list is made once and outlives the scene, so the button's callback can use
  // it without capturing it and a rebuilt scene shares the same materials.
  static const auto skies = GallerySkies();
  // Index 0 matches the callback's count, which also starts at 0.
  Render::SetSky(skies[0]);

  Node& cam = w.CreateNode("Main Camera");
  cam.AddComponent<Camera>().fieldOfView = 55.0f;
  cam.SetPosition({0.0f, 4.0f, -15.0f});
  cam.LookAt({0.0f, 3.5f, 10.0f});
  cam.AddComponent<Listener>();
  // Music, and a click for the button.
  auto& music = cam.AddComponent<AudioSource>();
  music.clip = Synth::MusicLoop();
  music.loop = true;
  music.volume = 0.3f;
  music.playOnAwake = true;
  auto& click = cam.AddComponent<AudioSource>();
  click.clip = Synth::Click();
  // The callback outlives this function's locals, so it holds a Ref and tests it before playing.
  Ref<AudioSource> clickSound(&click);
  Node& sun = w.CreateNode("Sun");
  sun.AddComponent<Light>();
  sun.SetEulerAngles({50.0f, 30.0f, 0.0f});

  // Ground and a block of merged static buildings.
  Node& ground = w.CreateNode("Ground");
  ground.AddComponent<MeshRenderer>(Mesh::Plane(400.0f, 400.0f), Material::Make(Rgba(70, 110, 70)), true);
  Node& block = w.CreateNode("Block");
  // Both materials are made once, outside the loop, and shared by the twelve buildings.
  const auto concrete = Material::Make(Rgba(170, 170, 180));
  const auto glass = Material::Make(Rgba(90, 140, 200), glm::vec3(0.05f, 0.08f, 0.12f));
  for (int i = 0; i < 12; ++i) {
    Node& b = block.CreateChild("Building");
    // The remainder runs 0, 2, 4, 1, 3 and repeats, which gives heights of 4, 10, 16, 7 and 13
    // without random numbers, so the skyline is the same in every run.
    const float h = 4.0f + static_cast<float>((i * 7) % 5) * 3.0f;
    // Six columns stand 12 apart and two rows 16 apart, with y at half the height. Building 7 is
    // in column 1 of row 1: its height is 16 and its position is (-18, 8, 71).
    b.SetLocalPosition({-30.0f + static_cast<float>(i % 6) * 12.0f, h * 0.5f, 55.0f + static_cast<float>(i / 6) * 16.0f});
    b.AddComponent<MeshRenderer>(Mesh::Box({8.0f, h, 8.0f}), i % 2 ? concrete : glass, true);
  }
  // A few procedural shapes in the middle.
  Node& box = w.CreateNode("Box");
  box.SetPosition({-5.0f, 1.0f, 2.0f});
  box.AddComponent<MeshRenderer>(Mesh::Box({2.0f, 2.0f, 2.0f}), Material::Make(Rgba(220, 80, 60)));
  Node& pillar = w.CreateNode("Pillar");
  pillar.SetPosition({5.0f, 1.5f, 2.0f});
  pillar.AddComponent<MeshRenderer>(Mesh::Cylinder(1.0f, 3.0f, 24), Material::Make(Rgba(240, 200, 60)));
  Node& ramp = w.CreateNode("Ramp");
  ramp.SetPosition({0.0f, 0.75f, 6.0f});
  ramp.AddComponent<MeshRenderer>(Mesh::Wedge({4.0f, 1.5f, 4.0f}), Material::Make(Rgba(120, 120, 130)));
  // A spinning fan: a ring under an animated hub.
  Node& fan = w.CreateNode("Fan");
  fan.SetPosition({0.0f, 3.5f, 1.0f});
  Node& rotor = fan.CreateChild("Rotor");
  rotor.AddComponent<MeshRenderer>(Mesh::Ring(0.6f, 1.6f, 32), TwoSided(Material::Make(Rgba(60, 200, 230), glm::vec3(0.1f, 0.3f, 0.35f))));
  rotor.SetLocalEulerAngles({-70.0f, 0.0f, 0.0f});
  AnimationClip spin;
  spin.name = "Spin";
  spin.loop = true;
  // The track finds its target by the child's name, so renaming "Rotor" means changing both
  // places. The keys set the whole rotation, so the tilt of -70 is repeated in each one. The last
  // key is a full turn past the first, so the two-second loop restarts without a jump.
  spin.AddTrack("Rotor", AnimationClip::Property::LocalEuler,
                {{0.0f, {-70.0f, 0.0f, 0.0f}}, {1.0f, {-70.0f, 180.0f, 0.0f}}, {2.0f, {-70.0f, 360.0f, 0.0f}}});
  auto& anim = fan.AddComponent<Animation>();
  anim.AddClip(std::move(spin));
  // Chosen by the clip's name, which must match the one set on the clip above.
  anim.playAutomatically = "Spin";
  // A jet under the fan.
  Node& jet = fan.CreateChild("Jet");
  jet.SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
  auto& fx = jet.AddComponent<ParticleEffect>();
  fx.playOnAwake = true;

  // Interface: a panel with a title, and a button that changes the sky.
  Node& panel = Element(w, nullptr, "InfoPanel", {0.0f, 1.0f}, {16.0f, -16.0f}, {300.0f, 120.0f});
  // The pivot is set to the same corner as the anchor, so the offset of (16, -16) is the margin
  // between the panel's top-left corner and the screen's.
  panel.GetComponent<UiRect>()->pivot = {0.0f, 1.0f};
  auto& bg = panel.AddComponent<Panel>(Rgba(20, 30, 60, 200));
  bg.cornerRadius = 10.0f;
  Node& title = Element(w, &panel, "Title", {0.5f, 1.0f}, {0.0f, -30.0f}, {280.0f, 40.0f});
  auto& label = title.AddComponent<Label>("Flycar City", 32.0f);
  label.bold = true;
  label.outlineWidth = 2.0f;
  Node& caption = Element(w, &panel, "Caption", {0.5f, 0.0f}, {0.0f, 30.0f}, {280.0f, 30.0f});
  caption.AddComponent<Label>("Gallery", 20.0f).color = Rgba(200, 220, 255);

  Node& buttonNode = Element(w, nullptr, "SkyButton", {1.0f, 0.0f}, {-120.0f, 60.0f}, {200.0f, 64.0f});
  auto& face = buttonNode.AddComponent<Panel>(Rgba(30, 170, 70));
  face.cornerRadius = 8.0f;
  auto& button = buttonNode.AddComponent<Button>();
  button.key = Key::Space;
  Node& buttonText = Element(w, &buttonNode, "SkyButtonText", {0.5f, 0.5f}, {0.0f, 0.0f}, {180.0f, 40.0f});
  auto& text = buttonText.AddComponent<Label>("Change sky", 24.0f);
  text.bold = true;
  // The caption doubles as the button's display, so its label is fetched back here for the
  // callback to hold.
  Ref<Label> clicks(caption.GetComponent<Label>());
  // The count lives inside the callback, which is why it is mutable. The first click makes it 1
  // and shows "Dusk", the second makes it 2, which wraps to index 0 and "Day".
  button.OnClick([clicks, clickSound, count = 0]() mutable {
    ++count;
    if (clickSound) clickSound->Play();
    Render::SetSky(skies[static_cast<std::size_t>(count) % skies.size()]);
    if (clicks) clicks->SetText("Gallery: " + skies[static_cast<std::size_t>(count) % skies.size()]->name + " sky");
  });

  // The on-screen joystick, bottom-left.
  Node& stick = Element(w, nullptr, "Joystick", {0.0f, 0.0f}, {110.0f, 110.0f}, {160.0f, 160.0f});
  // The white disc is tinted by the image's colour: a low alpha for the base here, a higher one
  // for the knob, so the knob stands out.
  auto& base = stick.AddComponent<Image>(Disc(64));
  base.color = Rgba(255, 255, 255, 90);
  Node& knob = Element(w, &stick, "Knob", {0.5f, 0.5f}, {0.0f, 0.0f}, {70.0f, 70.0f});
  knob.AddComponent<Image>(Disc(64)).color = Rgba(255, 255, 255, 220);
  stick.AddComponent<Joystick>().knob = Ref<Node>(&knob);
}

}  // namespace

// Passes the builder as a function without calling it, so registering creates no nodes.
void RegisterGalleryScene() { Scenes::Register("Gallery", BuildGallery); }

}  // namespace flycar
