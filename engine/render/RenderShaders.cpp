/*
 * Holds the GLSL sources of the mesh, sky, particle and upscale shaders and turns them into linked
 * GL programs. The public Build functions choose a pair of sources and, for the mesh and the sky,
 * a block of defines that switches parts of them on or off. Program compiles both stages with that
 * block through Compile, links them and returns the program's name, which the caller then owns. A
 * GL context must be current for the calls. Compile and link errors are logged, not returned, so a
 * caller gets a name even then.
 */
#include "engine/render/RenderShaders.h"

#include <cstdio>

#include <epoxy/gl.h>

#include "engine/Log.h"

namespace flycar::shaders {

namespace {

// Has no #version line, as Compile puts one ahead of the defines. For the normals, a scale of 2
// along x gives c0 a squared length of 4, so a normal of 1 along x comes out as 2 / 4 = 0.5, the
// inverse of the scale; the 1e-12 floor avoids dividing by zero for an axis scaled to nothing.
constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 iRow0;  // per instance: the model matrix's rows (locations 4..6)
layout(location = 5) in vec4 iRow1;
layout(location = 6) in vec4 iRow2;
uniform mat4 uViewProj;
uniform vec4 uColor;
out vec4 vColor;
#if LIT && VERTEX_SHADED
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec3 vLight;
#elif LIT
out vec3 vNormal;
#endif
#if TEXTURED
out vec2 vUv;
#endif
#if FOGGED
uniform vec3 uCamPos;
#if VERTEX_SHADED
uniform vec2 uFog;  // start, 1 / (end - start)
out float vFog;
#else
out vec3 vEye;  // from the camera to the vertex
#endif
#endif
void main() {
  vec4 p = vec4(aPos, 1.0);
  vec3 w = vec3(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p));
  vColor = uColor * aColor;
#if LIT
  // The normal matrix of a rotation with a scale along the model's axes (the inverse
  // transpose): each axis divided by its squared length.
  vec3 c0 = vec3(iRow0.x, iRow1.x, iRow2.x), c1 = vec3(iRow0.y, iRow1.y, iRow2.y), c2 = vec3(iRow0.z, iRow1.z, iRow2.z);
  vec3 n = c0 * (aNormal.x / max(dot(c0, c0), 1e-12)) + c1 * (aNormal.y / max(dot(c1, c1), 1e-12)) +
           c2 * (aNormal.z / max(dot(c2, c2), 1e-12));
#if VERTEX_SHADED
  vLight = uAmbient + uLightColor * max(dot(n, -uLightDir), 0.0) * inversesqrt(max(dot(n, n), 1e-12));
#else
  vNormal = n;
#endif
#endif
#if TEXTURED
  vUv = aUv;
#endif
#if FOGGED && VERTEX_SHADED
  vFog = clamp((length(w - uCamPos) - uFog.x) * uFog.y, 0.0, 1.0);
#elif FOGGED
  vEye = w - uCamPos;
#endif
  gl_Position = uViewProj * vec4(w, 1.0);
})";

// Must be compiled with the same defines as kMeshVertex, since they decide which inputs exist on
// both sides. The emissive colour is added after the light, so shade does not darken it, but
// before the fog, which still hides it. Fog leaves alpha alone. With fog from 150 to 700, uFog is
// (150, 1/550), so a point 425 away is half fogged.
constexpr const char* kMeshFragment = R"(
in vec4 vColor;
uniform vec3 uEmissive;
#if LIT && VERTEX_SHADED
in vec3 vLight;
#elif LIT
in vec3 vNormal;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
#endif
#if TEXTURED
in vec2 vUv;
uniform sampler2D uTex;
#endif
#if FOGGED
uniform vec3 uFogColor;
#if VERTEX_SHADED
in float vFog;
#else
in vec3 vEye;
uniform vec2 uFog;  // start, 1 / (end - start)
#endif
#endif
out vec4 frag;
void main() {
  vec4 base = vColor;
#if TEXTURED
  base *= texture(uTex, vUv);
#endif
  vec3 c = base.rgb;
#if LIT && VERTEX_SHADED
  c *= vLight;
#elif LIT
  float d = max(dot(vNormal, -uLightDir), 0.0) * inversesqrt(dot(vNormal, vNormal));
  c *= uAmbient + uLightColor * d;
#endif
  c += uEmissive;
#if FOGGED && VERTEX_SHADED
  c = mix(c, uFogColor, vFog);
#elif FOGGED
  c = mix(c, uFogColor, clamp((length(vEye) - uFog.x) * uFog.y, 0.0, 1.0));
#endif
  frag = vec4(c, base.a);
})";

// The view direction through a point of the screen is linear in the point (the camera's axes
// scaled by the half-angles of the view), so it is worked out at the corners and interpolated.
constexpr const char* kSkyVertex = R"(
uniform mat3 uBasis;  // right * tan(half width), up * tan(half height), forward
out vec3 vDir;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  vDir = uBasis * vec3(p, 1.0);
  gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: drawn only where nothing else is
})";

// Built with and without stars: a software rasteriser would otherwise hash every sky pixel of a
// day sky too. The sun's glow (the cosine to the 64th power) is six squarings.
constexpr const char* kSkyFragment = R"(
in vec3 vDir;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uSunCos;  // the cosine of the sun's angular radius
out vec4 frag;
void main() {
  vec3 dir = normalize(vDir);
  float h = dir.y;
  vec3 c = h >= 0.0 ? mix(uHorizon, uZenith, sqrt(h)) : mix(uHorizon, uGround, pow(-h, 0.35));
  float s = dot(dir, uSunDir);
  float glow = max(s, 0.0);
  glow *= glow;
  glow *= glow;
  glow *= glow;
  glow *= glow;
  glow *= glow;
  glow *= glow;
  c += uSunColor * (glow * 0.35);
  if (s > uSunCos) c = uSunColor;
#if STARS
  if (h > 0.02) {
    vec3 q = floor(dir * 260.0);
    float r = fract(sin(dot(q, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
    if (r > 0.9965) c += vec3((r - 0.9965) * 250.0) * min(h * 4.0, 1.0);
  }
#endif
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

// The distance d is 0 at the quad's centre and 1 at the middle of an edge. Halfway out, alpha is
// scaled by 1 - 0.25 = 0.75; in the corners d reaches about 1.41, and the clamp keeps alpha from
// going negative.
constexpr const char* kParticleFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 frag;
void main() {
  float d = length(vUv - vec2(0.5)) * 2.0;
  frag = vec4(vColor.rgb, vColor.a * clamp(1.0 - d * d, 0.0, 1.0));
})";

// The 3D view drawn smaller than the window, scaled up to it: a quad over the screen (a strip
// of four vertices) fetching the view's texture (filtered by the sampler).
constexpr const char* kUpscaleVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1);
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

constexpr const char* kUpscaleFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uView;
out vec4 frag;
void main() { frag = texture(uView, vUv); })";

GLuint Compile(GLenum kind, const char* source, const char* prefix) {
  GLuint s = glCreateShader(kind);
  // GLSL wants #version before any define, so a source that takes a prefix leaves the line out and
  // gets it here. An empty prefix means the source brings its own.
  const char* version = prefix[0] ? "#version 330 core\n" : "";
  const char* parts[] = {version, prefix, source};
  glShaderSource(s, 3, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error("shader does not compile: {}", log);
  }
  // Returned even when compiling failed; the link in Program then fails too and logs a second
  // error.
  return s;
}

GLuint Program(const char* vs, const char* fs, const char* prefix = "") {
  GLuint p = glCreateProgram();
  GLuint v = Compile(GL_VERTEX_SHADER, vs, prefix), f = Compile(GL_FRAGMENT_SHADER, fs, prefix);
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
  // Still attached, the shaders are only marked for deletion here and go when the program is
  // deleted.
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

}  // namespace

// The variant is a sum of the header's bits, 0 to 15. For example 11 = 1 + 2 + 8 is textured, lit
// and vertex shaded, without fog.
unsigned BuildMeshProgram(int variant) {
  char prefix[128];
  // Each switch is written out as 0 or 1, because GLSL does not take an undefined name in #if as
  // 0. The text is 74 characters long, well within the buffer.
  std::snprintf(prefix, sizeof prefix, "#define TEXTURED %d\n#define LIT %d\n#define FOGGED %d\n#define VERTEX_SHADED %d\n",
                (variant & kTextured) ? 1 : 0, (variant & kLit) ? 1 : 0, (variant & kFogged) ? 1 : 0,
                (variant & kVertexShaded) ? 1 : 0);
  return Program(kMeshVertex, kMeshFragment, prefix);
}

unsigned BuildSkyProgram(bool stars) {
  return Program(kSkyVertex, kSkyFragment, stars ? "#define STARS 1\n" : "#define STARS 0\n");
}
unsigned BuildParticleProgram() { return Program(kParticleVertex, kParticleFragment); }
unsigned BuildUpscaleProgram() { return Program(kUpscaleVertex, kUpscaleFragment); }

}  // namespace flycar::shaders
