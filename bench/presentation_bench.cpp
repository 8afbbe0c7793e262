// Headless presentation costs per frame, the work every frame pays without a window:
//  - a full frame of an interface of 200 elements (layout, drawing order, pointer routing),
//  - hit-testing a point against those elements,
//  - simulating 20 particle effects of 256 particles,
//  - advancing 100 animated cars (two tracks each),
//  - merging a city block of 100 buildings into one mesh (done once per changed block).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "engine/Log.h"
#include "engine/Presentation.h"
#include "engine/World.h"
#include "engine/render/Animation.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleEffect.h"
#include "engine/ui/Button.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiSystem.h"

#include <glm/gtc/matrix_transform.hpp>

using namespace flycar;

namespace {

// 20 panels of 9 buttons each (200 elements), spread over the canvas.
void BuildInterface(World& world) {
  for (int p = 0; p < 20; ++p) {
    Node& panel = world.CreateNode("Panel");
    // Panels tile a 5 by 4 grid without gaps: p = 7 gives column 2, row 1, so x = 50 * 2 * 4 = 400
    // and y = 140.
    panel.AddComponent<UiRect>().Place({0, 0}, {50.0f * (p % 5) * 4, 140.0f * (p / 5)}, {200, 140});
    panel.AddComponent<Panel>();
    for (int b = 0; b < 9; ++b) {
      Node& n = panel.CreateChild("Button");
      // Offsets run 10, 70, 130 across and 10, 50, 90 down, so the last 50 by 30 button ends at
      // (180, 120), inside its 200 by 140 panel.
      n.AddComponent<UiRect>().Place({0, 0}, {10.0f + 60 * (b % 3), 10.0f + 40 * (b / 3)}, {50, 30});
      n.AddComponent<Panel>();
      n.AddComponent<Button>();
    }
  }
}

void BM_InterfaceFrame(benchmark::State& state) {
  Log::SetStderr(false);
  World world;
  InstallPresentationSystems(world, true, false);
  BuildInterface(world);
  // Keeps the first frames after creation out of the timed loop, which steps the whole world and
  // not the interface alone.
  world.StepFrames(2);
  for (auto _ : state) world.Step(1.0f / 60.0f);
  // Read back from the draw order, so a run that drew fewer than 20 + 180 elements shows it.
  state.counters["elements"] = static_cast<double>(world.GetSystem<UiSystem>()->drawOrder().size());
}
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state) {
  Log::SetStderr(false);
  World world;
  InstallPresentationSystems(world, true, false);
  BuildInterface(world);
  world.StepFrames(2);
  float x = 0;
  for (auto _ : state) {
    // Sweeps x in steps of 7.3 and restarts at 0 once past 1000. By the layout's numbers, y = 300
    // crosses the third row of panels (280 to 420) at its first row of buttons (290 to 320), so
    // the points fall on buttons and on the gaps between them.
    x = x > 1000 ? 0 : x + 7.3f;
    benchmark::DoNotOptimize(Ui::HitTest({x, 300}));
  }
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

void BM_Particles(benchmark::State& state) {
  Log::SetStderr(false);
  World world;
  InstallPresentationSystems(world, true, false);
  std::vector<ParticleEffect*> effects;
  for (int i = 0; i < 20; ++i) {
    auto& fx = world.CreateNode("Jet").AddComponent<ParticleEffect>();
    // 512 per second living 0.5 s makes 256 alive, exactly the cap set below.
    fx.emissionRate = 512.0f;
    fx.lifetime = 0.5f;
    fx.maxParticles = 256;
    fx.Play();
    // The pointer is used after more nodes are created, so components must keep their address.
    effects.push_back(&fx);
  }
  world.StepFrames(60);
  // One iteration simulates all the effects directly, leaving out the rest of a world step.
  for (auto _ : state)
    for (auto* fx : effects) fx->Simulate(1.0f / 60.0f);
  // Takes the first effect's count for all of them, which relies on their identical setup.
  state.counters["particles"] = static_cast<double>(effects.size() * effects.front()->AliveCount());
}
BENCHMARK(BM_Particles)->Unit(benchmark::kMicrosecond);

void BM_Animations(benchmark::State& state) {
  Log::SetStderr(false);
  World world;
  InstallPresentationSystems(world, true, false);
  std::vector<Animation*> anims;
  for (int i = 0; i < 100; ++i) {
    Node& car = world.CreateNode("Car");
    car.CreateChild("Wing");
    AnimationClip clip;
    clip.name = "Take 001";
    // The keys span one second, which 60 iterations use up; looping keeps later iterations
    // animating.
    clip.loop = true;
    // The track finds its target by name, so this must match the child created above.
    clip.AddTrack("Wing", AnimationClip::Property::LocalPosition, {{0, {0, 0, 0}}, {0.5f, {1, 0, 0}}, {1, {2, 0, 0}}});
    clip.AddTrack("Wing", AnimationClip::Property::LocalEuler, {{0, {0, 0, 0}}, {1, {0, 90, 0}}});
    auto& a = car.AddComponent<Animation>();
    a.AddClip(clip);
    a.Play("Take 001");
    anims.push_back(&a);
  }
  for (auto _ : state)
    for (auto* a : anims) a->Advance(1.0f / 60.0f);
}
BENCHMARK(BM_Animations)->Unit(benchmark::kMicrosecond);

void BM_MergeCityBlock(benchmark::State& state) {
  const auto box = Mesh::Box({8, 20, 8});
  std::vector<Mesh::Placed> parts;
  // Part 37 stands at x = 84, z = 36; a spacing of 12 leaves 4 between boxes 8 wide.
  for (int i = 0; i < 100; ++i)
    parts.push_back({box, glm::translate(glm::mat4(1.0f), glm::vec3(12.0f * (i % 10), 10, 12.0f * (i / 10)))});
  // Declared outside the loop because each merged mesh is gone when its iteration ends.
  std::size_t triangles = 0;
  for (auto _ : state) {
    auto merged = Mesh::Merge(parts);
    triangles = merged->TriangleCount();
    benchmark::DoNotOptimize(merged);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_MergeCityBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  flycar::bench::PrintLoadAverage("presentation_bench");
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken out the flags it knows, so whatever remains is a mistake and ends
  // the run with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
