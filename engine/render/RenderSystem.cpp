#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/render/Animation.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Render.h"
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

// ---- shaders ------------------------------------------------------------------------------

constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 iModel;   // per instance (locations 4..7)
layout(location = 8) in mat3 iNormal;  // per instance (locations 8..10)
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
  vec4 w = iModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = iNormal * aNormal;
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProj * w;
})";

constexpr const char* kMeshFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
uniform vec4 uColor;
uniform vec3 uEmissive;
uniform sampler2D uTex;
uniform int uHasTex;
uniform int uLit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, end, on
out vec4 frag;
void main() {
  vec4 base = uColor * vColor;
  if (uHasTex != 0) base *= texture(uTex, vUv);
  vec3 c = base.rgb;
  if (uLit != 0) {
    vec3 n = normalize(vNormal);
    float d = max(dot(n, -uLightDir), 0.0);
    c = base.rgb * (uAmbient + uLightColor * d);
  }
  c += uEmissive;
  if (uFog.z > 0.5) {
    float f = clamp((length(vWorld - uCamPos) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    c = mix(c, uFogColor, f);
  }
  frag = vec4(c, base.a);
})";

constexpr const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: drawn only where nothing else is
})";

constexpr const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uSunSize;
uniform int uStars;
out vec4 frag;
void main() {
  vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
  vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
  float h = dir.y;
  vec3 c = h >= 0.0 ? mix(uHorizon, uZenith, pow(h, 0.5)) : mix(uHorizon, uGround, pow(-h, 0.35));
  float s = dot(dir, uSunDir);
  c += uSunColor * pow(max(s, 0.0), 64.0) * 0.35;
  if (s > cos(uSunSize)) c = uSunColor;
  if (uStars != 0 && h > 0.02) {
    vec3 q = floor(dir * 260.0);
    float r = fract(sin(dot(q, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
    if (r > 0.9965) c += vec3((r - 0.9965) * 250.0) * min(h * 4.0, 1.0);
  }
  frag = vec4(c, 1.0);
})";

constexpr const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
})";

constexpr const char* kParticleFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 frag;
void main() {
  float d = length(vUv - vec2(0.5)) * 2.0;
  frag = vec4(vColor.rgb, vColor.a * clamp(1.0 - d * d, 0.0, 1.0));
})";

GLuint Compile(GLenum kind, const char* source) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error("shader does not compile: {}", log);
  }
  return s;
}

GLuint Program(const char* vs, const char* fs) {
  GLuint p = glCreateProgram();
  GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    Log::Error("shader program does not link: {}", log);
  }
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

struct ParticleVertex {
  glm::vec3 position;
  glm::vec2 uv;
  glm::vec4 color;
};

// What each drawn copy of a mesh carries in the instance buffer.
struct Instance {
  glm::mat4 model;
  glm::mat3 normal;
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
  GLuint mesh = 0, sky = 0, particles = 0;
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
  std::uint64_t frame = 0;

  Gpu() {
    mesh = Program(kMeshVertex, kMeshFragment);
    sky = Program(kSkyVertex, kSkyFragment);
    particles = Program(kParticleVertex, kParticleFragment);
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
    glDeleteProgram(mesh);
    glDeleteProgram(sky);
    glDeleteProgram(particles);
    glDeleteVertexArrays(1, &skyVao);
    glDeleteVertexArrays(1, &particleVao);
    glDeleteBuffers(1, &particleVbo);
    glDeleteBuffers(1, &instanceVbo);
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
    for (GLuint c = 0; c < 4; ++c) {
      glEnableVertexAttribArray(4 + c);
      glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(base + offsetof(Instance, model) + c * sizeof(glm::vec4)));
      glVertexAttribDivisor(4 + c, 1);
    }
    for (GLuint c = 0; c < 3; ++c) {
      glEnableVertexAttribArray(8 + c);
      glVertexAttribPointer(8 + c, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(base + offsetof(Instance, normal) + c * sizeof(glm::vec3)));
      glVertexAttribDivisor(8 + c, 1);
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
  if (r->isStatic) dirtyParents_.insert(r->node().parent());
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
  if (!gpu_) gpu_ = std::make_unique<Gpu>();
  Gpu& gpu = *gpu_;

  // Static renderers merged per (parent, material), in the parent's space, so a moved parent
  // (a recycled road segment) carries its batch along. Only the parents whose static children
  // changed are merged again.
  if (!dirtyParents_.empty()) {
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

  const glm::ivec2 size = Window::Size();
  glViewport(0, 0, size.x, size.y);
  glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Camera* camera = Camera::Main();
  if (!camera || size.x <= 0 || size.y <= 0) return;

  const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
  const glm::mat4 viewProj = camera->ProjectionMatrix(aspect) * camera->ViewMatrix();
  const SkyMaterial& sky = *Render::Sky();
  const glm::vec3 camPos = camera->node().position();

  // Meshes.
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glUseProgram(gpu.mesh);
  const GLuint p = gpu.mesh;
  const GLint uColor = glGetUniformLocation(p, "uColor"), uEmissive = glGetUniformLocation(p, "uEmissive"),
              uHasTex = glGetUniformLocation(p, "uHasTex"), uLit = glGetUniformLocation(p, "uLit");
  glUniformMatrix4fv(glGetUniformLocation(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glm::vec3 lightDir(0.3f, -0.8f, 0.5f), lightColor(1.0f), ambient(0.4f);
  if (const Light* light = Light::Main()) {
    lightDir = light->Direction();
    lightColor = light->color * light->intensity;
    ambient = light->ambient;
  }
  glUniform3fv(glGetUniformLocation(p, "uLightDir"), 1, glm::value_ptr(glm::normalize(lightDir)));
  glUniform3fv(glGetUniformLocation(p, "uLightColor"), 1, glm::value_ptr(lightColor));
  glUniform3fv(glGetUniformLocation(p, "uAmbient"), 1, glm::value_ptr(ambient));
  glUniform3fv(glGetUniformLocation(p, "uCamPos"), 1, glm::value_ptr(camPos));
  glUniform3fv(glGetUniformLocation(p, "uFogColor"), 1, glm::value_ptr(sky.horizon));
  const glm::vec3 fog(Render::fogStart, Render::fogEnd, Render::fog ? 1.0f : 0.0f);
  glUniform3fv(glGetUniformLocation(p, "uFog"), 1, glm::value_ptr(fog));
  glUniform1i(glGetUniformLocation(p, "uTex"), 0);
  glActiveTexture(GL_TEXTURE0);

  // The sky after the opaque meshes, on the far plane, so only the pixels nothing covers pay for
  // its shading; the blended meshes come after it.
  auto drawSky = [&] {
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glUseProgram(gpu.sky);
    // The sky is drawn as seen from the origin, so it never comes closer.
    glm::mat4 skyView = camera->ViewMatrix();
    skyView[3] = glm::vec4(0, 0, 0, 1);
    const glm::mat4 invSky = glm::inverse(camera->ProjectionMatrix(aspect) * skyView);
    glUniformMatrix4fv(glGetUniformLocation(gpu.sky, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(invSky));
    glUniform3fv(glGetUniformLocation(gpu.sky, "uZenith"), 1, glm::value_ptr(sky.zenith));
    glUniform3fv(glGetUniformLocation(gpu.sky, "uHorizon"), 1, glm::value_ptr(sky.horizon));
    glUniform3fv(glGetUniformLocation(gpu.sky, "uGround"), 1, glm::value_ptr(sky.ground));
    const glm::vec3 sunDir = glm::normalize(sky.sunDirection);
    glUniform3fv(glGetUniformLocation(gpu.sky, "uSunDir"), 1, glm::value_ptr(sunDir));
    glUniform3fv(glGetUniformLocation(gpu.sky, "uSunColor"), 1, glm::value_ptr(sky.sunColor));
    glUniform1f(glGetUniformLocation(gpu.sky, "uSunSize"), sky.sunSize);
    glUniform1i(glGetUniformLocation(gpu.sky, "uStars"), sky.stars ? 1 : 0);
    glBindVertexArray(gpu.skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++g_stats.drawCalls;
    g_stats.triangles += 1;
    glDepthFunc(GL_LESS);
    glUseProgram(gpu.mesh);
  };


  // Gather the visible copies of every mesh, culled one by one, into their (mesh, material)
  // groups: the static batches and the moving meshes alike.
  ++gpu.frame;
  auto gather = [&](const Mesh& mesh, const Material* material, const glm::mat4& model) {
    const Bounds box = mesh.bounds().Transformed(model);
    if (!camera->CanSee(box, aspect)) {
      ++g_stats.culled;
      return;
    }
    Gpu::Group& group = gpu.GroupFor(&mesh, material);
    group.usedAt = gpu.frame;  // its list was emptied after its last draw
    const glm::vec3 d = glm::clamp(camPos, box.min, box.max) - camPos;
    const float distance = glm::dot(d, d);
    group.nearest = group.instances.empty() ? distance : std::min(group.nearest, distance);
    group.instances.push_back(Instance{model, glm::transpose(glm::inverse(glm::mat3(model)))});
  };
  for (const auto& b : gpu.batches) {
    Node* parent = b.parent.get();
    if (b.key && (!parent || !parent->ActiveInHierarchy())) continue;
    gather(*b.mesh, b.material.get(), parent ? parent->LocalToWorld() : glm::mat4(1.0f));
  }
  for (const MeshRenderer* r : renderers_)
    if (!r->isStatic && r->mesh && r->IsActiveAndEnabled()) gather(*r->mesh, r->material.get(), r->node().LocalToWorld());

  // One upload of all instances, opaque groups first, then the blended ones.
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

  bool blending = false;
  for (std::size_t d = 0; d < gpu.drawOrder.size(); ++d) {
    const Gpu::Group& g = gpu.groups[gpu.drawOrder[d]];
    const GLuint vao = g.mesh->GpuHandle();
    if (!vao) continue;
    const Material* material = g.material;
    const glm::vec4 color = material ? material->color : glm::vec4(1.0f);
    if (color.a < 0.999f && !blending) {
      drawSky();
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      blending = true;
    }
    glUniform4fv(uColor, 1, glm::value_ptr(color));
    const glm::vec3 emissive = material ? material->emissive : glm::vec3(0.0f);
    glUniform3fv(uEmissive, 1, glm::value_ptr(emissive));
    glUniform1i(uLit, !material || material->lit ? 1 : 0);
    const bool textured = material && material->texture;
    glUniform1i(uHasTex, textured ? 1 : 0);
    if (textured) glBindTexture(GL_TEXTURE_2D, material->texture->GpuHandle());
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.instanceVbo);
    Gpu::BindInstances(gpu.firsts[d]);
    const auto count = static_cast<GLsizei>(g.instances.size());
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(g.mesh->IndexCount()), GL_UNSIGNED_INT, nullptr, count);
    ++g_stats.drawCalls;
    g_stats.triangles += g.mesh->TriangleCount() * g.instances.size();
  }
  for (auto& g : gpu.groups)
    if (g.usedAt == gpu.frame) g.instances.clear();
  gpu.PruneGroups();
  if (!blending) {
    drawSky();
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
  }

  // Particles: camera-facing quads, one draw call per effect.
  const glm::vec3 right = camera->node().Right(), up = camera->node().Up();
  glUseProgram(gpu.particles);
  glUniformMatrix4fv(glGetUniformLocation(gpu.particles, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glBindVertexArray(gpu.particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.particleVbo);
  for (const ParticleEffect* e : effects_) {
    if (!e->IsActiveAndEnabled() || e->particles().empty()) continue;
    auto& v = gpu.particleVertices;
    v.clear();
    for (const auto& pt : e->particles()) {
      const float t = e->lifetime > 0.0f ? std::clamp(pt.age / e->lifetime, 0.0f, 1.0f) : 1.0f;
      const float half = glm::mix(e->startSize, e->endSize, t) * 0.5f;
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
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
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
