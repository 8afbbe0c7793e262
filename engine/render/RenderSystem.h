#pragma once
#include <memory>
#include <set>
#include <vector>

#include <glm/glm.hpp>

#include "engine/System.h"

namespace flycar {

class World;
class Camera;
class Light;
class MeshRenderer;
class ParticleEffect;
class Animation;
class Node;
struct QualityLook;

// Draws the 3D view in windowed runs: the sky, the meshes (static ones merged per parent node;
// copies sharing a mesh and a material drawn instanced; each copy culled when out of view, a
// speck, or wholly past the fog), the particle effects. In headless runs it keeps its
// lists and draws nothing.
class RenderSystem : public System {
 public:
  RenderSystem();
  ~RenderSystem() override;
  // The world's render system, added if missing.
  static RenderSystem& Ensure(World& world);

  void Add(Camera* c);
  void Remove(Camera* c);
  void Add(Light* l);
  void Remove(Light* l);
  void Add(MeshRenderer* r);
  void Remove(MeshRenderer* r);
  void Add(ParticleEffect* p);
  void Remove(ParticleEffect* p);

  const std::vector<Camera*>& cameras() const { return cameras_; }
  const std::vector<Light*>& lights() const { return lights_; }
  const std::vector<MeshRenderer*>& renderers() const { return renderers_; }
  const std::vector<ParticleEffect*>& effects() const { return effects_; }
  // Number of merged batches of static meshes (as of the last draw).
  std::size_t StaticBatchCount() const;

  // Benchmarks' floor: from the next frame on, the frame drawn then is drawn again and again,
  // without gathering, culling or uploading anything (false: back to normal drawing).
  void SetReplay(bool on) { replay_ = on; }

  void Render() override;
  int Order() const override { return 0; }

 private:
  struct Gpu;
  // The passes of Render, in the order it runs them.
  void MergeStaticBatches();
  void GatherVisible(const Camera& camera, const glm::mat4& viewProj, glm::ivec2 size, const QualityLook& quality);
  void UploadInstances();
  void DrawMeshes(const Camera& camera, const glm::mat4& viewProj, float aspect, const QualityLook& quality);
  void DrawSky(const Camera& camera, float aspect);
  void DrawParticles(const Camera& camera, const glm::mat4& viewProj, const QualityLook& quality);

  std::vector<Camera*> cameras_;
  std::vector<Light*> lights_;
  std::vector<MeshRenderer*> renderers_;
  std::vector<ParticleEffect*> effects_;
  std::set<const Node*> dirtyParents_;  // parents whose static children changed
  bool replay_ = false, replayReady_ = false;  // see SetReplay
  std::unique_ptr<Gpu> gpu_;
};

// Adds the interface's draw calls to the frame's figures (the interface system calls it).
void RecordInterfaceDrawCalls(int calls);
// The last shown frame's work and wait for the swap, for the next frame's figures (the frame
// loop calls it).
void RecordFrameTimes(float workMilliseconds, float swapMilliseconds);

// Advances animations and particle effects in game time (headless runs too).
class AnimationSystem : public System {
 public:
  static AnimationSystem& Ensure(World& world);
  void Add(Animation* a);
  void Remove(Animation* a);
  void Add(ParticleEffect* p);
  void Remove(ParticleEffect* p);
  void Animate() override;

 private:
  std::vector<Animation*> animations_;
  std::vector<ParticleEffect*> effects_;
};

}  // namespace flycar
