#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/FrameProfile.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/render/Animation.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Quality.h"
#include "engine/render/Render.h"
#include "engine/render/RenderShaders.h"
#include "engine/render/Window.h"

namespace flycar {

namespace {

std::shared_ptr<const SkyMaterial> g_sky;
Render::Stats g_stats;
float g_workMs = 0.0f, g_swapMs = 0.0f;

const std::shared_ptr<const SkyMaterial>& DefaultSky() {
  static const auto sky = std::make_shared<const SkyMaterial>(SkyMaterial{"Default"});
  return sky;
}

template <class T>
void AddOnce(std::vector<T*>& v, T* x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

// A rasteriser on the CPU (llvmpipe) transforms and bins a frame's triangles on this thread and
// shades them on its own threads only once they are handed over (a flush). Handing them over
// every few thousand triangles lets the shading of the nearest groups overlap the transforming
// of the rest; on a GPU the driver does that by itself.
constexpr std::uint64_t kFlushTriangles = 2000;

struct ParticleVertex {
  glm::vec3 position;
  glm::vec2 uv;
  glm::vec4 color;
};

using shaders::kTextured;
using shaders::kLit;
using shaders::kFogged;
using shaders::kVertexShaded;
using shaders::kMeshVariants;

// What each drawn copy of a mesh carries in the instance buffer: the top three rows of its
// model matrix (the normal matrix is worked out from them in the shader).
struct Instance {
  glm::vec4 rows[3];
  explicit Instance(const glm::mat4& m)
      : rows{glm::row(m, 0), glm::row(m, 1), glm::row(m, 2)} {}
};

// What every mesh shader variant is told once a frame.
struct FrameLook {
  glm::mat4 viewProj{1.0f};
  glm::vec3 lightDir{0.0f, -1.0f, 0.0f}, lightColor{1.0f}, ambient{0.4f}, camPos{0.0f}, fogColor{0.0f};
  glm::vec2 fog{0.0f, 1.0f};  // start, 1 / (end - start)
};

// One variant of the mesh shader and where its uniforms are.
struct MeshProgram {
  GLuint id = 0;
  GLint viewProj = -1, color = -1, emissive = -1, lightDir = -1, lightColor = -1, ambient = -1, camPos = -1,
        fogColor = -1, fog = -1, tex = -1;
  std::uint64_t lookFrame = 0;  // the frame its FrameLook was last set in

  void Build(int variant) {
    id = shaders::BuildMeshProgram(variant);
    viewProj = glGetUniformLocation(id, "uViewProj");
    color = glGetUniformLocation(id, "uColor");
    emissive = glGetUniformLocation(id, "uEmissive");
    lightDir = glGetUniformLocation(id, "uLightDir");
    lightColor = glGetUniformLocation(id, "uLightColor");
    ambient = glGetUniformLocation(id, "uAmbient");
    camPos = glGetUniformLocation(id, "uCamPos");
    fogColor = glGetUniformLocation(id, "uFogColor");
    fog = glGetUniformLocation(id, "uFog");
    tex = glGetUniformLocation(id, "uTex");
  }
  void SetLook(const FrameLook& look, std::uint64_t frame) {
    if (lookFrame == frame) return;
    lookFrame = frame;
    glUniformMatrix4fv(viewProj, 1, GL_FALSE, glm::value_ptr(look.viewProj));
    glUniform3fv(lightDir, 1, glm::value_ptr(look.lightDir));
    glUniform3fv(lightColor, 1, glm::value_ptr(look.lightColor));
    glUniform3fv(ambient, 1, glm::value_ptr(look.ambient));
    glUniform3fv(camPos, 1, glm::value_ptr(look.camPos));
    glUniform3fv(fogColor, 1, glm::value_ptr(look.fogColor));
    glUniform2fv(fog, 1, glm::value_ptr(look.fog));
    glUniform1i(tex, 0);
  }
};

// The sky's program (with or without stars) and where its uniforms are.
struct SkyProgram {
  GLuint id = 0;
  GLint basis = -1, zenith = -1, horizon = -1, ground = -1, sunDir = -1, sunColor = -1, sunCos = -1;
  void Build(bool stars) {
    id = shaders::BuildSkyProgram(stars);
    basis = glGetUniformLocation(id, "uBasis");
    zenith = glGetUniformLocation(id, "uZenith");
    horizon = glGetUniformLocation(id, "uHorizon");
    ground = glGetUniformLocation(id, "uGround");
    sunDir = glGetUniformLocation(id, "uSunDir");
    sunColor = glGetUniformLocation(id, "uSunColor");
    sunCos = glGetUniformLocation(id, "uSunCos");
  }
};

struct GroupKey {
  const Mesh* mesh;
  const Material* material;
  bool operator==(const GroupKey&) const = default;
};
struct GroupKeyHash {
  std::size_t operator()(const GroupKey& k) const {
    return std::hash<const void*>()(k.mesh) * 31u ^ std::hash<const void*>()(k.material);
  }
};

}  // namespace

// ---- facade -------------------------------------------------------------------------------

void Render::SetSky(std::shared_ptr<const SkyMaterial> sky) { g_sky = std::move(sky); }
const std::shared_ptr<const SkyMaterial>& Render::Sky() { return g_sky ? g_sky : DefaultSky(); }
const Render::Stats& Render::LastStats() { return g_stats; }
void RecordInterfaceDrawCalls(int calls) { g_stats.interfaceDrawCalls += calls; }
void RecordFrameTimes(float workMilliseconds, float swapMilliseconds) {
  g_workMs = workMilliseconds;
  g_swapMs = swapMilliseconds;
}
bool Render::HasWindow() { return Window::IsOpen(); }

// ---- GPU state of the renderer -------------------------------------------------------------

struct RenderSystem::Gpu {
  std::array<MeshProgram, kMeshVariants> meshPrograms;  // built on first use
  std::array<SkyProgram, 2> skies;  // without stars, with; built on first use
  GLuint particles = 0;
  GLuint skyVao = 0, particleVao = 0, particleVbo = 0;
  std::vector<ParticleVertex> particleVertices;
  std::shared_ptr<Texture> white;

  struct Batch {
    const Node* key;   // the parent it was made for (null: world space)
    Ref<Node> parent;
    std::shared_ptr<const Material> material;
    std::shared_ptr<Mesh> mesh;
  };
  std::vector<Batch> batches;

  // Everything that shares a mesh and a material is drawn in one call, each visible copy an
  // instance. Groups live across frames (their lists keep their capacity); a group unused for a
  // while is dropped.
  struct Group {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    std::vector<Instance> instances;
    std::uint64_t usedAt = 0;
    float nearest = 0.0f;  // squared distance of its nearest copy to the camera, this frame
  };
  std::vector<Group> groups;
  std::unordered_map<GroupKey, std::size_t, GroupKeyHash> groupIndex;
  std::vector<std::size_t> drawOrder;  // groups with instances this frame, opaque first
  std::vector<Instance> staging;       // all instances of the frame, group after group
  std::vector<std::size_t> firsts;     // where each drawn group starts in staging
  GLuint instanceVbo = 0;
  // Samplers of the pictures at a preset that takes one mipmap level a fetch (repeating,
  // clamped): a software rasteriser's trilinear fetch reads two levels, this one reads the
  // nearer only. Made on first use; 0 otherwise (each picture's own filtering).
  GLuint oneLevelSamplers[2] = {0, 0};
  GLuint shadedQuery = 0;  // samples passed, while Render::countShadedPixels is on
  std::uint64_t frame = 0;
  bool software = false;  // a rasteriser on the CPU (no GPU)

  Gpu() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                            std::strstr(renderer, "SwiftShader"));
    // The sky's and the particles' programs are built when first needed.
    glGenVertexArrays(1, &skyVao);
    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    glGenBuffers(1, &instanceVbo);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    const auto stride = static_cast<GLsizei>(sizeof(ParticleVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ParticleVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ParticleVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ParticleVertex, color)));
    glBindVertexArray(0);
  }
  ~Gpu() {
    if (!Window::IsOpen()) return;
    for (const MeshProgram& m : meshPrograms)
      if (m.id) glDeleteProgram(m.id);
    for (const SkyProgram& s : skies)
      if (s.id) glDeleteProgram(s.id);
    glDeleteProgram(particles);
    glDeleteVertexArrays(1, &skyVao);
    glDeleteVertexArrays(1, &particleVao);
    glDeleteBuffers(1, &particleVbo);
    glDeleteBuffers(1, &instanceVbo);
    if (shadedQuery) glDeleteQueries(1, &shadedQuery);
    if (oneLevelSamplers[0]) glDeleteSamplers(2, oneLevelSamplers);
    if (upscale) glDeleteProgram(upscale);
    DropTarget();
  }

  // The 3D view's own framebuffer when it is drawn smaller than the window (a preset's render
  // scale), upscaled into the window afterwards. Its colour is a texture, given in the window's
  // own byte order (blue first) so a software rasteriser can keep it in that order.
  GLuint targetFbo = 0, targetColor = 0, targetDepth = 0, upscale = 0;
  glm::ivec2 targetSize{0, 0};
  GLint targetFilter = GL_LINEAR;  // how the upscale fetches the view
  void DropTarget() {
    if (!targetFbo) return;
    glDeleteFramebuffers(1, &targetFbo);
    glDeleteTextures(1, &targetColor);
    glDeleteRenderbuffers(1, &targetDepth);
    targetFbo = targetColor = targetDepth = 0;
    targetSize = {0, 0};
    targetFilter = GL_LINEAR;
  }
  // Binds a framebuffer of the given size to draw the view into (made or remade as needed).
  void BindTarget(glm::ivec2 size) {
    if (size != targetSize) {
      DropTarget();
      glGenFramebuffers(1, &targetFbo);
      glGenTextures(1, &targetColor);
      glBindTexture(GL_TEXTURE_2D, targetColor);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      glBindTexture(GL_TEXTURE_2D, 0);
      glGenRenderbuffers(1, &targetDepth);
      glBindRenderbuffer(GL_RENDERBUFFER, targetDepth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
      glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetColor, 0);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, targetDepth);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("the 3D view's framebuffer of {}x{} is incomplete", size.x, size.y);
      targetSize = size;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
  }
  // Scales the drawn view up into the window and draws into the window from then on: a textured
  // quad over the window, without depth or blending. On llvmpipe this costs about what a
  // framebuffer blit does, without the blit's long stalls (frame p99 about a third). Each window
  // pixel takes the nearest view pixel or blends the four around it (on llvmpipe the blend is
  // about 60 % of the quad's cost).
  void PresentTarget(glm::ivec2 window, bool nearest) {
    if (const GLint filter = nearest ? GL_NEAREST : GL_LINEAR; filter != targetFilter) {
      glBindTexture(GL_TEXTURE_2D, targetColor);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      targetFilter = filter;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, window.x, window.y);
    if (!upscale) {
      upscale = shaders::BuildUpscaleProgram();
      glUseProgram(upscale);
      glUniform1i(glGetUniformLocation(upscale, "uView"), 0);
    }
    glUseProgram(upscale);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, targetColor);
    glBindVertexArray(skyVao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    glEnable(GL_DEPTH_TEST);
  }

  // The sampler for a picture at a one-level preset (made on first use).
  GLuint OneLevelSampler(bool repeat) {
    if (!oneLevelSamplers[0]) {
      glGenSamplers(2, oneLevelSamplers);
      for (int i = 0; i < 2; ++i) {
        const GLint wrap = i == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glSamplerParameteri(oneLevelSamplers[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glSamplerParameteri(oneLevelSamplers[i], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(oneLevelSamplers[i], GL_TEXTURE_WRAP_S, wrap);
        glSamplerParameteri(oneLevelSamplers[i], GL_TEXTURE_WRAP_T, wrap);
      }
    }
    return oneLevelSamplers[repeat ? 0 : 1];
  }

  // Makes the mesh shader variant current, built and told the frame's look if need be.
  MeshProgram& UseMesh(int variant, const FrameLook& look) {
    MeshProgram& m = meshPrograms[static_cast<std::size_t>(variant)];
    if (!m.id) m.Build(variant);
    glUseProgram(m.id);
    m.SetLook(look, frame);
    return m;
  }

  Group& GroupFor(const Mesh* m, const Material* material) {
    const GroupKey key{m, material};
    auto it = groupIndex.find(key);
    if (it == groupIndex.end()) {
      it = groupIndex.emplace(key, groups.size()).first;
      groups.push_back(Group{m, material, {}, frame});
    }
    return groups[it->second];
  }

  // Drops groups not drawn for some seconds (their mesh or material may be gone).
  void PruneGroups() {
    constexpr std::uint64_t kKeepFrames = 600;
    if (frame % 60 != 0) return;
    const auto before = groups.size();
    std::erase_if(groups, [&](const Group& g) { return frame - g.usedAt > kKeepFrames; });
    if (groups.size() == before) return;
    groupIndex.clear();
    for (std::size_t i = 0; i < groups.size(); ++i) groupIndex.emplace(GroupKey{groups[i].mesh, groups[i].material}, i);
  }

  // Points the per-instance attributes of the bound vertex array at instances from `first` on.
  static void BindInstances(std::size_t first) {
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    const std::size_t base = first * sizeof(Instance);
    for (GLuint r = 0; r < 3; ++r) {
      glEnableVertexAttribArray(4 + r);
      glVertexAttribPointer(4 + r, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + r * sizeof(glm::vec4)));
      glVertexAttribDivisor(4 + r, 1);
    }
  }
};

// ---- system -------------------------------------------------------------------------------

RenderSystem::RenderSystem() = default;
// The next world starts with the default sky and fog.
RenderSystem::~RenderSystem() {
  g_sky.reset();
  Render::fog = true;
  Render::fogStart = 150.0f;
  Render::fogEnd = 700.0f;
  Render::viewCovered = false;
}

RenderSystem& RenderSystem::Ensure(World& world) {
  if (auto* s = world.GetSystem<RenderSystem>()) return *s;
  return world.AddSystem<RenderSystem>();
}

void RenderSystem::Add(Camera* c) { AddOnce(cameras_, c); }
void RenderSystem::Remove(Camera* c) { std::erase(cameras_, c); }
void RenderSystem::Add(Light* l) { AddOnce(lights_, l); }
void RenderSystem::Remove(Light* l) { std::erase(lights_, l); }
void RenderSystem::Add(MeshRenderer* r) {
  AddOnce(renderers_, r);
  if (r->isStatic) {
    dirtyParents_.insert(r->node().parent());
  } else if (Window::IsOpen()) {
    // Uploaded as it is placed, not when first in view: the GPU's copy is a third smaller than
    // the CPU's, which goes, so a mesh the fog still hides (a far district) waits in the smaller.
    if (r->mesh) r->mesh->GpuHandle();
    if (r->farMesh) r->farMesh->GpuHandle();
  }
}
void RenderSystem::Remove(MeshRenderer* r) {
  if (std::erase(renderers_, r) && r->isStatic) dirtyParents_.insert(r->node().parent());
}
void RenderSystem::Add(ParticleEffect* p) { AddOnce(effects_, p); }
void RenderSystem::Remove(ParticleEffect* p) { std::erase(effects_, p); }

std::size_t RenderSystem::StaticBatchCount() const { return gpu_ ? gpu_->batches.size() : 0; }

void RenderSystem::Render() {
  g_stats = Render::Stats{};
  g_stats.frameMilliseconds = Time::unscaledDelta * 1000.0f;
  g_stats.workMilliseconds = g_workMs;
  g_stats.swapMilliseconds = g_swapMs;
  if (!Window::IsOpen()) return;  // headless: no GPU object, nothing to draw
  // The last frame, if its showing was put off, goes to the screen before this one is drawn.
  Window::ShowPending();
  if (!gpu_) gpu_ = std::make_unique<Gpu>();
  ProfileScope profile(FrameProfile::kRenderer);
  const bool replaying = replay_ && replayReady_;
  if (!replaying) MergeStaticBatches();

  const glm::ivec2 window = Window::Size();
  glViewport(0, 0, window.x, window.y);
  Camera* camera = Camera::Main();
  if (!camera || Render::viewCovered || window.x <= 0 || window.y <= 0) {
    glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  // The view at the preset's scale, into its own framebuffer (the window has no depth buffer),
  // then into the window.
  const QualityLook quality = Quality::Look();
  const glm::ivec2 size = quality.ViewSize(window);
  gpu_->BindTarget(size);
  glViewport(0, 0, size.x, size.y);
  g_stats.viewWidth = size.x;
  g_stats.viewHeight = size.y;
  if (Render::countShadedPixels) {
    if (!gpu_->shadedQuery) glGenQueries(1, &gpu_->shadedQuery);
    glBeginQuery(GL_SAMPLES_PASSED, gpu_->shadedQuery);
  }
  // Only depth is cleared: the sky covers every pixel nothing else does.
  glClear(GL_DEPTH_BUFFER_BIT);

  const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
  const glm::mat4 viewProj = camera->ProjectionMatrix(aspect) * camera->ViewMatrix();

  // Meshes, their back faces dropped (seen from the camera, a front face runs clockwise: the
  // view is left-handed).
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glActiveTexture(GL_TEXTURE0);
  if (!replaying) {
    GatherVisible(*camera, viewProj, size, quality);
    UploadInstances();
  }
  profile.Next(FrameProfile::kSubmission);
  DrawMeshes(*camera, viewProj, aspect, quality);
  replayReady_ = replay_;

  DrawParticles(*camera, viewProj, quality);
  if (Render::countShadedPixels) {
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 samples = 0;
    glGetQueryObjectui64v(gpu_->shadedQuery, GL_QUERY_RESULT, &samples);
    g_stats.shadedPixels = samples;
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(0);
  glUseProgram(0);
  gpu_->PresentTarget(window, quality.nearestUpscale || size == window);
  if (gpu_->software) glFlush();  // shaded while the interface is laid out
}

// Static renderers merged per (parent, material), in the parent's space, so a moved parent
// (a recycled road segment) carries its batch along. Only the parents whose static children
// changed are merged again.
void RenderSystem::MergeStaticBatches() {
  if (dirtyParents_.empty()) return;
  Gpu& gpu = *gpu_;
  std::erase_if(gpu.batches, [&](const Gpu::Batch& b) { return dirtyParents_.count(b.key) > 0; });
  std::map<std::pair<const Node*, const Material*>, std::vector<Mesh::Placed>> groups;
  std::map<std::pair<const Node*, const Material*>, std::shared_ptr<const Material>> materials;
  for (MeshRenderer* r : renderers_) {
    Node* parent = r->node().parent();
    if (!r->isStatic || !r->mesh || !dirtyParents_.count(parent)) continue;
    const glm::mat4 toParent =
        parent ? glm::inverse(parent->LocalToWorld()) * r->node().LocalToWorld() : r->node().LocalToWorld();
    const auto key = std::make_pair(static_cast<const Node*>(parent), r->material.get());
    groups[key].push_back(Mesh::Placed{r->mesh, toParent});
    materials[key] = r->material;
  }
  for (auto& [key, parts] : groups) {
    auto merged = Mesh::Merge(parts);
    merged->GpuHandle();  // uploaded now: the sources' CPU copies are fresh in the cache
    gpu.batches.push_back(Gpu::Batch{key.first, Ref<Node>(const_cast<Node*>(key.first)), materials[key], std::move(merged)});
  }
  dirtyParents_.clear();
}

// Gathers the visible copies of every mesh, culled one by one (out of view, specks, things
// the fog hides wholly), into their (mesh, material) groups: the static batches and the
// moving meshes alike.
void RenderSystem::GatherVisible(const Camera& camera, const glm::mat4& viewProj, glm::ivec2 size,
                                 const QualityLook& quality) {
  Gpu& gpu = *gpu_;
  const glm::vec3 camPos = camera.node().position();
  ++gpu.frame;
  const Frustum frustum(viewProj);
  const float pixelsPerMetre =
      static_cast<float>(size.y) / (2.0f * std::tan(glm::radians(camera.fieldOfView) * 0.5f));
  const float fogEnd = Render::fog ? Render::fogEnd * quality.fogScale : 0.0f;
  auto gather = [&](const Mesh& mesh, const Material* material, const glm::mat4& model) {
    const Bounds box = mesh.bounds().Transformed(model);
    if (!frustum.CanSee(box) || !WorthDrawing(box, camPos, pixelsPerMetre, fogEnd)) {
      ++g_stats.culled;
      return;
    }
    Gpu::Group& group = gpu.GroupFor(&mesh, material);
    group.usedAt = gpu.frame;  // its list was emptied after its last draw
    const glm::vec3 d = glm::clamp(camPos, box.min, box.max) - camPos;
    const float distance = glm::dot(d, d);
    group.nearest = group.instances.empty() ? distance : std::min(group.nearest, distance);
    group.instances.emplace_back(model);
  };
  for (const auto& b : gpu.batches) {
    Node* parent = b.parent.get();
    if (b.key && (!parent || !parent->ActiveInHierarchy())) continue;
    gather(*b.mesh, b.material.get(), parent ? parent->LocalToWorld() : glm::mat4(1.0f));
  }
  for (const MeshRenderer* r : renderers_) {
    if (r->isStatic || !r->mesh || !r->IsActiveAndEnabled()) continue;
    if (const Mesh* mesh = r->MeshSeenFrom(camPos, quality.detailScale)) gather(*mesh, r->material.get(), r->node().LocalToWorld());
    else ++g_stats.culled;
  }
}

// One upload of all instances, opaque groups first, then the blended ones.
void RenderSystem::UploadInstances() {
  Gpu& gpu = *gpu_;
  gpu.drawOrder.clear();
  gpu.staging.clear();
  for (bool transparent : {false, true})
    for (std::size_t i = 0; i < gpu.groups.size(); ++i) {
      const Gpu::Group& g = gpu.groups[i];
      if (g.usedAt != gpu.frame || g.instances.empty()) continue;
      const float alpha = g.material ? g.material->color.a : 1.0f;
      if ((alpha < 0.999f) == transparent) gpu.drawOrder.push_back(i);
    }
  // Opaque groups nearest first: what is drawn behind them fails the depth test before shading.
  const auto opaqueEnd = std::find_if(gpu.drawOrder.begin(), gpu.drawOrder.end(), [&](std::size_t i) {
    const Material* m = gpu.groups[i].material;
    return m && m->color.a < 0.999f;
  });
  std::stable_sort(gpu.drawOrder.begin(), opaqueEnd,
                   [&](std::size_t a, std::size_t b) { return gpu.groups[a].nearest < gpu.groups[b].nearest; });
  gpu.firsts.clear();
  for (std::size_t i : gpu.drawOrder) {
    gpu.firsts.push_back(gpu.staging.size());
    gpu.staging.insert(gpu.staging.end(), gpu.groups[i].instances.begin(), gpu.groups[i].instances.end());
  }
  // A fresh store each frame: the driver may still be drawing from the last one, and writing
  // into that would wait for it.
  glBindBuffer(GL_ARRAY_BUFFER, gpu.instanceVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gpu.staging.size() * sizeof(Instance)), gpu.staging.data(),
               GL_STREAM_DRAW);
}

// The groups in draw order, one instanced call each. The sky comes after the opaque meshes, on
// the far plane, so only the pixels nothing covers pay for its shading; the blended meshes come
// after it. Ends with blending on and depth writes off, for the particles.
void RenderSystem::DrawMeshes(const Camera& camera, const glm::mat4& viewProj, float aspect, const QualityLook& quality) {
  Gpu& gpu = *gpu_;
  const SkyMaterial& sky = *Render::Sky();
  FrameLook look;
  look.viewProj = viewProj;
  look.lightDir = glm::vec3(0.3f, -0.8f, 0.5f);
  if (const Light* light = Light::Main()) {
    look.lightDir = light->Direction();
    look.lightColor = light->color * light->intensity;
    look.ambient = light->ambient;
  }
  look.lightDir = glm::normalize(look.lightDir);
  look.camPos = camera.node().position();
  look.fogColor = sky.horizon;
  const float fogStart = Render::fogStart * quality.fogScale, fogEnd = Render::fogEnd * quality.fogScale;
  look.fog = glm::vec2(fogStart, 1.0f / std::max(fogEnd - fogStart, 0.001f));
  const int shading = (Render::fog ? kFogged : 0) | (quality.pixelLighting ? 0 : kVertexShaded);
  bool culling = true;  // back faces dropped (two-sided materials turn it off)
  GLuint sampler = 0;   // bound to unit 0 for the pictures (0: their own filtering)

  int current = -1;  // the mesh shader variant in use
  bool blending = false;
  MeshProgram* prog = nullptr;
  std::uint64_t unflushed = 0;  // triangles drawn since the last hand-over to the rasteriser
  for (std::size_t d = 0; d < gpu.drawOrder.size(); ++d) {
    const Gpu::Group& g = gpu.groups[gpu.drawOrder[d]];
    const GLuint vao = g.mesh->GpuHandle();
    if (!vao) continue;
    const Material* material = g.material;
    const glm::vec4 color = material ? material->color : glm::vec4(1.0f);
    if (color.a < 0.999f && !blending) {
      DrawSky(camera, aspect);
      current = -1;
      culling = false;
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      blending = true;
    }
    const bool textured = material && material->texture;
    const int variant = (textured ? kTextured : 0) | (!material || material->lit ? kLit : 0) | shading;
    if (const bool twoSided = material && material->twoSided; twoSided == culling) {
      culling = !twoSided;
      if (culling) glEnable(GL_CULL_FACE);
      else glDisable(GL_CULL_FACE);
    }
    if (variant != current) {
      prog = &gpu.UseMesh(variant, look);
      current = variant;
    }
    glUniform4fv(prog->color, 1, glm::value_ptr(color));
    const glm::vec3 emissive = material ? material->emissive : glm::vec3(0.0f);
    glUniform3fv(prog->emissive, 1, glm::value_ptr(emissive));
    if (textured) {
      glBindTexture(GL_TEXTURE_2D, material->texture->GpuHandle());
      const GLuint wanted = quality.oneMipLevel ? gpu.OneLevelSampler(material->texture->repeat()) : 0;
      if (wanted != sampler) glBindSampler(0, sampler = wanted);
    }
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.instanceVbo);
    Gpu::BindInstances(gpu.firsts[d]);
    const auto count = static_cast<GLsizei>(g.instances.size());
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(g.mesh->IndexCount()), g.mesh->IndexType(), nullptr,
                            count);
    ++g_stats.drawCalls;
    g_stats.triangles += g.mesh->TriangleCount() * g.instances.size();
    unflushed += g.mesh->TriangleCount() * g.instances.size();
    if (gpu.software && unflushed >= kFlushTriangles) {
      glFlush();
      unflushed = 0;
    }
  }
  if (sampler) glBindSampler(0, 0);  // the upscale and the interface filter as their pictures say
  if (!replay_) {  // a replay draws the same lists again
    for (auto& g : gpu.groups)
      if (g.usedAt == gpu.frame) g.instances.clear();
    gpu.PruneGroups();
  }
  if (!blending) {
    DrawSky(camera, aspect);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
  }
}

// The sky as one triangle over the screen, on the far plane, seen from the origin so it never
// comes closer. Leaves depth writes off.
void RenderSystem::DrawSky(const Camera& camera, float aspect) {
  Gpu& gpu = *gpu_;
  const SkyMaterial& sky = *Render::Sky();
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  SkyProgram& prog = gpu.skies[sky.stars ? 1 : 0];
  if (!prog.id) prog.Build(sky.stars);
  glUseProgram(prog.id);
  const float tanHalf = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  const glm::mat3 basis(camera.node().Right() * (tanHalf * aspect), camera.node().Up() * tanHalf, camera.node().Forward());
  glUniformMatrix3fv(prog.basis, 1, GL_FALSE, glm::value_ptr(basis));
  glUniform3fv(prog.zenith, 1, glm::value_ptr(sky.zenith));
  glUniform3fv(prog.horizon, 1, glm::value_ptr(sky.horizon));
  glUniform3fv(prog.ground, 1, glm::value_ptr(sky.ground));
  const glm::vec3 sunDir = glm::normalize(sky.sunDirection);
  glUniform3fv(prog.sunDir, 1, glm::value_ptr(sunDir));
  glUniform3fv(prog.sunColor, 1, glm::value_ptr(sky.sunColor));
  glUniform1f(prog.sunCos, std::cos(sky.sunSize));
  glBindVertexArray(gpu.skyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++g_stats.drawCalls;
  g_stats.triangles += 1;
  glDepthFunc(GL_LESS);
}

// Particles: camera-facing quads, one draw call per effect.
void RenderSystem::DrawParticles(const Camera& camera, const glm::mat4& viewProj, const QualityLook& quality) {
  Gpu& gpu = *gpu_;
  // Nothing to draw, nothing set: a scene that never shows a particle never builds the program.
  if (std::none_of(effects_.begin(), effects_.end(),
                   [](const ParticleEffect* e) { return e->IsActiveAndEnabled() && !e->particles().empty(); }))
    return;
  if (!gpu.particles) gpu.particles = shaders::BuildParticleProgram();
  const glm::vec3 right = camera.node().Right(), up = camera.node().Up();
  glUseProgram(gpu.particles);
  glUniformMatrix4fv(glGetUniformLocation(gpu.particles, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glBindVertexArray(gpu.particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.particleVbo);
  for (const ParticleEffect* e : effects_) {
    if (!e->IsActiveAndEnabled() || e->particles().empty()) continue;
    auto& v = gpu.particleVertices;
    v.clear();
    // A share of them, every n-th, each grown so the effect covers about as much.
    const std::size_t every = quality.particleShare < 1.0f ? static_cast<std::size_t>(1.0f / std::max(quality.particleShare, 0.05f) + 0.5f) : 1;
    const float grow = std::sqrt(static_cast<float>(every));
    for (std::size_t k = 0; k < e->particles().size(); k += every) {
      const auto& pt = e->particles()[k];
      const float t = e->lifetime > 0.0f ? std::clamp(pt.age / e->lifetime, 0.0f, 1.0f) : 1.0f;
      const float half = glm::mix(e->startSize, e->endSize, t) * 0.5f * grow;
      const glm::vec4 c = glm::mix(e->startColor, e->endColor, t);
      const glm::vec3 r = right * half, u = up * half;
      const ParticleVertex a{pt.position - r - u, {0, 0}, c}, b{pt.position + r - u, {1, 0}, c},
          cc{pt.position + r + u, {1, 1}, c}, d{pt.position - r + u, {0, 1}, c};
      v.insert(v.end(), {a, b, cc, a, cc, d});
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(ParticleVertex)), v.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
    ++g_stats.drawCalls;
    g_stats.triangles += v.size() / 3;
  }
}

// ---- animation ----------------------------------------------------------------------------

AnimationSystem& AnimationSystem::Ensure(World& world) {
  if (auto* s = world.GetSystem<AnimationSystem>()) return *s;
  return world.AddSystem<AnimationSystem>();
}

void AnimationSystem::Add(Animation* a) { AddOnce(animations_, a); }
void AnimationSystem::Remove(Animation* a) { std::erase(animations_, a); }
void AnimationSystem::Add(ParticleEffect* p) { AddOnce(effects_, p); }
void AnimationSystem::Remove(ParticleEffect* p) { std::erase(effects_, p); }

void AnimationSystem::Animate() {
  const float dt = Time::delta;
  // Index loops: a clip or effect may not add or remove others, but be safe if it does.
  for (std::size_t i = 0; i < animations_.size(); ++i) animations_[i]->Advance(dt);
  for (std::size_t i = 0; i < effects_.size(); ++i) effects_[i]->Simulate(dt);
}

}  // namespace flycar
