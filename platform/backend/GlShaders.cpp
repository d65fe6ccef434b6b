/*
 * Writes the GLSL text of the renderer's programs and compiles and links it. A MeshVariant goes
 * through meshShader, which picks water, lighting per vertex, ray-met round shapes or lighting per
 * pixel; sky, particles and user interface have functions of their own. Each stage is joined from
 * strings in a fixed order: version line, defines, lighting uniforms and helpers, then the main
 * text, so a piece can only use what an earlier one declares. Code that depends on the number of
 * lights is written out here, partly at the markers HIGHLIGHTS and GLINTS. GL is called only from
 * buildProgram and compile, which need a current context; the other functions just return text or
 * numbers.
 */
#include "platform/backend/GlShaders.h"

#include "platform/backend/Gl.h"
#include "platform/core/Log.h"
#include "platform/core/Numbers.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace engine::gl {
namespace {

// Every program is built for the lights and material it draws, so the rasteriser runs no loops
// over lights and no branches on material flags: each light is written out in the source.

std::string num(int i) { return std::to_string(i); }

// The lighting's uniforms: ambient, `dirs` directional and `points` point lights, linear fog as
// one multiply-add on the distance (factor = distance * x + y; zero scale without fog).
struct LightInput {
  const char* type;
  // Starts with a one-letter prefix, which flatName drops; an empty name would make it read past
  // the end.
  const char* name;
  int count;  // 0: not an array
};
// Both stages are written from this one list, so the flat outputs passLightingGlsl declares agree
// in type, name and array size with the inputs lightingGlsl declares. Program::load looks the
// uniforms up by literal name: one renamed here alone would get location -1 there, and its value
// would be dropped without an error.
std::vector<LightInput> lightInputs(int dirs, int points) {
  // Declared whatever the variant needs: highlight() and the last line of lightAt name uShininess
  // and uSpecular even where no highlight is added, and would not compile without them.
  std::vector<LightInput> in = {{"vec3", "uAmbient", 0},    {"vec3", "uCameraPos", 0},
                                {"vec2", "uFog", 0},        {"vec3", "uFogColor", 0},
                                {"float", "uShininess", 0}, {"float", "uSpecular", 0}};
  // A count of 0 means a plain vec3 to declared(), so arrays without lights are left out of the
  // list instead of being entered with no elements.
  if (dirs > 0) {
    in.push_back({"vec3", "uDirDir", dirs});  // towards the light
    in.push_back({"vec3", "uDirColor", dirs});
  }
  if (points > 0) {
    in.push_back({"vec3", "uPointPos", points});
    in.push_back({"vec3", "uPointColor", points});
    in.push_back({"float", "uPointInvRange", points});
  }
  return in;
}
// Turns uDirDir into fDirDir, the name passLighting writes and the pixels' defines point to.
std::string flatName(const char* uniform) { return std::string("f") + (uniform + 1); }
// One declaration as text: the qualifier uniform with a vec3 uDirDir of count 2 gives "uniform
// vec3 uDirDir[2];", and a count of 0 gives no brackets. The name comes separately because flat
// inputs keep the type and size but not the name.
std::string declared(const std::string& qualifier, const LightInput& in, const std::string& name) {
  return qualifier + " " + in.type + " " + name + (in.count ? "[" + num(in.count) + "]" : "") +
         ";\n";
}

// In the round shapes' programs the software rasteriser reads every uniform component a pixel
// uses as a bounds-checked gather, and a flat input at next to no cost: there the vertex stage
// copies the lighting's uniforms to flat inputs (passLighting), which the pixels read under the
// uniforms' own names. With flat false the pixels read the uniforms and passLighting is empty.
// Instanced, the highlight's exponent and strength come with each instance instead.
std::string passLightingGlsl(int dirs, int points, bool flat, bool instanced) {
  // Location 11 is the first one free after kSphereVertex's instance attributes: the model matrix
  // takes 3 to 6, the normal matrix 7 to 9 and the colour 10.
  std::string decl = instanced ? "layout(location = 11) in vec2 iMaterial;\n" : "",
              copy = "void passLighting() {\n";
  for (const LightInput& in : lightInputs(dirs, points)) {
    std::string name = in.name;
    // Where the vertex stage finds the value. Only the two material numbers differ between the
    // instances of a draw; the rest, such as uAmbient, stay uniforms.
    std::string from = !instanced             ? name
                       : name == "uShininess" ? "iMaterial.x"
                       : name == "uSpecular"  ? "iMaterial.y"
                                              : name;
    // A value that comes with the instance gets no uniform. For uShininess the stage then holds
    // just the output fShininess and the copy fShininess = iMaterial.x.
    if (from == name) decl += declared("uniform", in, in.name);
    // The uniforms above are declared even when nothing is passed on, since kSphereVertex itself
    // reads uCameraPos.
    if (!flat) continue;
    decl += declared("flat out", in, flatName(in.name));
    // Light arrays are copied whole, as in fDirDir = uDirDir; GLSL allows it because both sides
    // have the type and size of the same entry.
    copy += "  " + flatName(in.name) + " = " + from + ";\n";
  }
  // The function is closed and returned even when its body is empty, because kSphereVertex calls
  // passLighting in every variant.
  return decl + copy + "}\n";
}

// Uniforms (or flat inputs) and helpers of the lit, water and particle programs.
std::string lightingGlsl(int dirs, int points, bool specular, bool flat = false) {
  std::string s;
  for (const LightInput& in : lightInputs(dirs, points)) {
    // In flat mode a define turns each uniform's name into its flat input, so the helpers below
    // and the main text after them read the same in both modes. The defines must therefore come
    // before any of that text.
    s += flat ? declared("flat in", in, flatName(in.name)) + "#define " + in.name + " " +
                    flatName(in.name) + "\n"
              : declared("uniform", in, in.name);
  }
  // With uFog = (0.025, -0.25) fog starts at distance 10, is half at 30 (0.75 - 0.25) and full at
  // 50; the clamp holds it at 0 before and 1 beyond. highlight() gives 0 unless d is positive, so
  // a surface turned away from a light never shines, even where the half vector leans towards its
  // normal.
  s += "vec3 fogAt(vec3 c, float dist) {\n"
       "  return mix(c, uFogColor, clamp(dist * uFog.x + uFog.y, 0.0, 1.0));\n"
       "}\n"
       "vec3 applyFog(vec3 c, vec3 p) { return fogAt(c, length(p - uCameraPos)); }\n"
       "float highlight(vec3 n, vec3 l, vec3 v, float d) {\n"
       "  return d > 0.0 ? pow(max(dot(n, normalize(l + v)), 0.0), uShininess) : 0.0;\n"
       "}\n"
       "vec3 lightAt(vec3 p, vec3 n, vec3 v, vec3 albedo) {\n"
       "  vec3 diffuse = uAmbient;\n"
       "  vec3 spec = vec3(0.0);\n"
       "  float d;\n";
  // uDirDir is used without normalising, so it has to arrive with unit length; any other length
  // would scale the diffuse light and bend the highlight.
  for (int i = 0; i < dirs; ++i) {
    std::string k = "[" + num(i) + "]";
    s += "  d = max(dot(n, uDirDir" + k + "), 0.0);\n";
    s += "  diffuse += uDirColor" + k + " * d;\n";
    // Without `specular` the pow is not even written, and spec stays zero.
    if (specular) s += "  spec += uDirColor" + k + " * highlight(n, uDirDir" + k + ", v, d);\n";
  }
  // The braces give each light its own toL, dist, l, fall and c, so the same names can be declared
  // again for the next one.
  for (int i = 0; i < points; ++i) {
    std::string k = "[" + num(i) + "]";
    s += "  {\n";
    s += "    vec3 toL = uPointPos" + k + " - p;\n";
    s += "    float dist = length(toL);\n";
    // The floor avoids dividing by zero at the light's own position. There l is the zero vector, d
    // is 0 and the light adds nothing.
    s += "    vec3 l = toL / max(dist, 1e-4);\n";
    // Falls in a straight line to 0 at the light's range and is then squared: at half the range
    // fall is 0.5 and a quarter of the colour arrives. Without the clamp, squaring a negative
    // value would brighten the surface again beyond the range.
    s += "    float fall = clamp(1.0 - dist * uPointInvRange" + k + ", 0.0, 1.0);\n";
    s += "    vec3 c = uPointColor" + k + " * (fall * fall);\n";
    s += "    d = max(dot(n, l), 0.0);\n";
    s += "    diffuse += c * d;\n";
    if (specular) s += "    spec += c * highlight(n, l, v, d);\n";
    s += "  }\n";
  }
  // The albedo tints the diffuse part only; highlights keep the colour of their light.
  s += "  return albedo * diffuse + spec * uSpecular;\n"
       "}\n";
  return s;
}

// Opens the vertex stage of the lit and the vertex-lit programs. The version line has to stay at
// its very start: GLSL wants it before any other statement, and withPrologue recognises it only
// there. Defines and helpers are appended after this piece.
const char* kMeshInputs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
)";

// Feeds kLitMain. The normal is passed on without normalising because interpolation would change
// its length anyway and the pixels normalise it. It goes through uNormalMat, not uModel, since an
// uneven scale in the model matrix would tilt it off the surface.
const char* kMeshVertexMain = R"(
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  vUv = aUv;
  gl_Position = uViewProj * w;
}
)";

// The lit programs' colour at p with normal n, fogged: the view direction and the fog's distance
// from one square root.
const char* kShadeAt = R"(
vec3 shadeSeen(vec3 p, vec3 toCamera, vec3 n, vec3 albedo) {
  float inv = inversesqrt(dot(toCamera, toCamera));
  return FOG(lightAt(p, n, toCamera * inv, albedo), dot(toCamera, toCamera) * inv);
}
vec3 shadeAt(vec3 p, vec3 n, vec3 albedo) { return shadeSeen(p, uCameraPos - p, n, albedo); }
)";

// Needs TEXEL, FOG and kShadeAt in front of it. Without a texture TEXEL is plain white, so uTex
// goes unread. With TWO_SIDED a back face turns its normal round, so that the side being looked at
// is the one lit. Fog changes the colour and leaves the alpha alone.
const char* kLitMain = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  vec4 albedo = uColor * TEXEL(vUv);
  vec3 n = normalize(vNormal);
#ifdef TWO_SIDED
  n = gl_FrontFacing ? n : -n;
#endif
  fragColor = vec4(shadeAt(vWorld, n, albedo.rgb), albedo.a);
}
)";

// A sphere (or the ellipsoid a model matrix makes of it) drawn as the rectangle about its outline,
// facing the eye: each pixel meets the view ray with the true shape, so the
// outline is smooth and the normal exact, and writes the depth of where they meet. One small
// program a pixel costs less than hundreds of thin triangles each shading the blocks they touch.
// Instanced, each shape's model, normal matrix and colour come per instance instead of as
// uniforms: one draw for many.
const char* kSphereVertex = R"(
layout(location = 0) in vec3 aPos;
#ifdef INSTANCED
layout(location = 3) in mat4 iModel;
layout(location = 7) in mat3 iNormalMat;
layout(location = 10) in vec4 iColor;
#define uModel iModel
#define uNormalMat iNormalMat
#define uColor iColor
#else
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec4 uColor;
#endif
uniform mat4 uViewProj;
uniform vec3 uViewDir;
// Each view ray in the shape's own space, the world's and clip z and w: perspective rays start at
// the eye and only their directions (the eye to the quad) vary across it, so the pixels interpolate
// those alone; parallel rays start on the quad and share one direction. t = 0 is on the quad.
out vec3 vLocalAt;
out vec3 vWorldAt;
out vec2 vDepthAt;
flat out vec3 fLocalFrom;
flat out vec2 fDepthFrom;
#ifdef ORTHO
flat out vec3 fWorldFrom;
#endif
flat out mat3 fNormalMat;
flat out vec4 fColor;
#ifdef ORTHO
const bool ortho = true;
#else
const bool ortho = false;
#endif
// Where the planes through the eye that touch the ellipsoid and hold w + s e for some s cross the
// quad's plane, along e: the roots of k s^2 - 2 (a.b) s - a.a = 0 with a and b the model's
// transpose times e and w, scaled by the distance; under an orthographic camera, half of |a|.
float outline(vec3 e, vec3 w, float d, float k, float side) {
  vec3 a = transpose(mat3(uModel)) * e;
  if (ortho) return side * 0.5 * length(a);
  float ab = dot(a, transpose(mat3(uModel)) * w);
  return (ab + side * sqrt(ab * ab + k * dot(a, a))) / k * d;
}
// A cylinder lies within the prism on the octagons about its caps (a box about it has as many
// more pixels as a diagonal is longer than a side): their corners seen on the quad's plane.
vec2 prismOutline(vec3 centre, vec3 w, vec3 u, vec3 v, float d, float side) {
  vec2 most = vec2(-1e30);
  for (int i = 0; i < 16; ++i) {
    float turn = (float(i % 8) + 0.5) * 0.78539816;
    vec3 p = centre + mat3(uModel) * vec3(0.5412 * cos(turn), i < 8 ? -1.0 : 1.0,
                                          0.5412 * sin(turn));
    vec3 onPlane = ortho ? p - w * dot(p - centre, w)
                         : uCameraPos + (p - uCameraPos) * (d / dot(uCameraPos - p, w));
    most = max(most, side * vec2(dot(onPlane - centre, u), dot(onPlane - centre, v)));
  }
  return side * most;
}
void main() {
  vec3 centre = uModel[3].xyz;
  vec3 toCamera = uCameraPos - centre;
  float d = length(toCamera);
  vec3 w = ortho ? -uViewDir : toCamera / d;
  vec3 u = normalize(cross(abs(w.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0), w));
  vec3 v = cross(w, u);
  vec3 b = transpose(mat3(uModel)) * w;
  float k = 4.0 * d * d - dot(b, b);
  // The rectangle about the outline on the plane through the centre facing the eye, its corners
  // at +-5 in the quad's own space; a little more for rounding.
  vec2 side = sign(aPos.xz);
#ifdef CYLINDER
  vec2 lo = prismOutline(centre, w, u, v, d, -1.0), hi = prismOutline(centre, w, u, v, d, 1.0);
#else
  vec2 lo = vec2(outline(u, w, d, k, -1.0), outline(v, w, d, k, -1.0));
  vec2 hi = vec2(outline(u, w, d, k, 1.0), outline(v, w, d, k, 1.0));
#endif
  vec2 at = mix(lo, hi, side * 0.5 + 0.5) + side * (hi - lo) * 0.002;
  vec3 rel = u * at.x + v * at.y;
  vec3 corner = centre + rel;
  mat3 toLocal = inverse(mat3(uModel));
  vec4 clip = uViewProj * vec4(corner, 1.0);
#ifdef ORTHO
  vLocalAt = toLocal * rel;
  vWorldAt = corner;
  vDepthAt = clip.zw;
  fLocalFrom = toLocal * uViewDir;
  fWorldFrom = uViewDir;
  fDepthFrom = (uViewProj * vec4(uViewDir, 0.0)).zw;
#else
  vec3 ray = corner - uCameraPos;
  vLocalAt = toLocal * ray;
  vWorldAt = ray;
  vDepthAt = (uViewProj * vec4(ray, 0.0)).zw;
  fLocalFrom = toLocal * toCamera;
  fDepthFrom = (uViewProj * vec4(uCameraPos, 1.0)).zw;
#endif
  fNormalMat = uNormalMat;
  fColor = uColor;
  passLighting();
  gl_Position = clip;
}
)";

// Solves a t^2 + 2 b t + c = 0 for the ray in the shape's own space. From local = (0, 0, 0) along
// ray = (0, 0, -1) a sphere has a = 1, b = 0, q = 0.25, so t = -0.5 and the hit is (0, 0, 0.5), on
// the eye's side. t is negative because it counts from the quad through the centre. The ray is not
// normalised, so the same t also scales the world and clip rays, which is what makes the written
// depth match other geometry. A cylinder's cap normal points against the ray: looking down meets
// the top cap.
const char* kSphereMain = R"(
in vec3 vLocalAt;
in vec3 vWorldAt;
in vec2 vDepthAt;
flat in vec3 fLocalFrom;
flat in vec2 fDepthFrom;
#ifdef ORTHO
flat in vec3 fWorldFrom;
#endif
flat in mat3 fNormalMat;
flat in vec4 fColor;
out vec4 fragColor;
void main() {
#ifdef ORTHO
  vec3 local = vLocalAt, ray = fLocalFrom;
#else
  vec3 ray = vLocalAt, local = fLocalFrom + ray;
#endif
#ifdef CYLINDER
  // Where the ray enters both the round side's infinite tube of radius 0.5 and the slab between
  // the caps at y = -1 and 1; a ray along the axis meets the tube nowhere or everywhere.
  float a = max(dot(ray.xz, ray.xz), 1e-30), b = dot(local.xz, ray.xz);
  float q = b * b - a * (dot(local.xz, local.xz) - 0.25);
  if (q < 0.0) discard;
  float root = sqrt(q), perA = 1.0 / a;
  float perY = 1.0 / (abs(ray.y) < 1e-30 ? 1e-30 : ray.y);
  float s1 = (-1.0 - local.y) * perY, s2 = (1.0 - local.y) * perY;
  float tubeIn = (-b - root) * perA, capIn = min(s1, s2);
  float t = max(tubeIn, capIn);
  if (t > min((root - b) * perA, max(s1, s2))) discard;
  vec3 hit = local + ray * t;
  vec3 normal = tubeIn > capIn ? vec3(hit.x, 0.0, hit.z) : vec3(0.0, -sign(perY), 0.0);
#else
  // The nearer crossing with the sphere of radius 0.5; a ray that misses leaves what lies behind.
  float a = dot(ray, ray), b = dot(local, ray);
  float q = b * b - a * (dot(local, local) - 0.25);
  if (q < 0.0) discard;
  float t = (-b - sqrt(q)) / a;
  vec3 normal = local + ray * t;
#endif
  vec3 n = normalize(fNormalMat * normal);
#ifdef ORTHO
  vec2 zw = vDepthAt + fDepthFrom * t;
  vec3 world = vWorldAt + fWorldFrom * t;
  vec3 c = shadeAt(world, n, fColor.rgb);
#else
  // Measured from the eye, along the ray: the view vector needs no difference of far points.
  float s = 1.0 + t;
  vec2 zw = fDepthFrom + vDepthAt * s;
  vec3 toHit = vWorldAt * s;
  vec3 c = shadeSeen(uCameraPos + toHit, -toHit, n, fColor.rgb);
#endif
  gl_FragDepth = zw.x / zw.y * 0.5 + 0.5;
  fragColor = vec4(c, fColor.a);
}
)";

// Unlit surfaces, and lit flat faces under directional lights alone: a face's diffuse light is
// the same all over it, so it is worked out per vertex and passed on uninterpolated. A pixel then
// pays only for its texture, the highlight where one can show, and its fog.
const char* kVertexLitMain = R"(
uniform vec4 uColor;
#ifdef BATCHED
layout(location = 3) in vec4 aColor;
#define ALBEDO aColor.rgb
#else
#define ALBEDO uColor.rgb
#endif
FLAT out vec3 vLit;
flat out vec3 vFaceNormal;
out vec2 vUv;
out float vFog;
out vec3 vToCamera;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
#ifdef UNLIT
  vLit = ALBEDO;
#else
  vec3 n = normalize(uNormalMat * aNormal);
  vFaceNormal = n;
  vLit = lightAt(w.xyz, n, vec3(0.0), ALBEDO);
#endif
  vUv = aUv;
  // Interpolating the distance is near enough only for what is small beside how far it is; the
  // renderer picks which. The vector to the camera interpolates exactly.
  vToCamera = uCameraPos - w.xyz;
  vFog = length(vToCamera) * uFog.x + uFog.y;
  gl_Position = uViewProj * w;
}
)";

// The highlight is added after the texture, so the picture does not tint it, and fog comes last,
// over both. The alpha comes from uColor even in a batch, where the vertices carry only the rgb in
// use. The marker HIGHLIGHTS differs from the define HIGHLIGHT by its last letter, which keeps the
// text replacement away from the #ifdef lines.
const char* kVertexLitFragment = R"(
FLAT in vec3 vLit;
flat in vec3 vFaceNormal;
in vec2 vUv;
in float vFog;
in vec3 vToCamera;
uniform vec4 uColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  vec4 texel = TEXEL(vUv);
  vec3 c = vLit * texel.rgb;
#if defined(HIGHLIGHT) || defined(PIXEL_FOG)
  float square = dot(vToCamera, vToCamera);
  float inv = inversesqrt(square);
#endif
#ifdef HIGHLIGHT
  // Only the highlight varies across a flat face.
  vec3 n = vFaceNormal, v = vToCamera * inv, spec = vec3(0.0);
  HIGHLIGHTS
  c += spec * uSpecular;
#endif
#if defined(VERTEX_FOG)
  c = mix(c, uFogColor, clamp(vFog, 0.0, 1.0));
#elif defined(PIXEL_FOG)
  c = mix(c, uFogColor, clamp(square * inv * uFog.x + uFog.y, 0.0, 1.0));
#endif
  fragColor = vec4(c, uColor.a * texel.a);
}
)";

// The highlight of each directional light on a flat face.
std::string faceHighlightsGlsl(int dirs) {
  // This text lands where kVertexLitFragment has n, v and spec in scope. The dot product is handed
  // over unclamped as d, so a light behind the face adds nothing through highlight()'s own test.
  std::string s;
  for (int i = 0; i < dirs; ++i) {
    std::string k = "[" + num(i) + "]";
    s += "spec += uDirColor" + k + " * highlight(n, uDirDir" + k + ", v, dot(n, uDirDir" + k +
         "));\n  ";
  }
  return s;
}

// Four travelling sine waves in world space; the normal comes from their analytic slopes so the
// surface catches light as it moves.
const char* kWaterVertexHead = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform float uTime;
uniform vec2 uPixelSize;  // a pixel's size at distance d is d * x + y
uniform float uOrtho;
uniform vec4 uColor;
uniform vec3 uSkyTop;
uniform vec3 uSkyBottom;
uniform vec3 uBehindTop;
uniform vec3 uBehindBottom;
// A grid's cells a side and its inverse (0 for other meshes); the share by which its odd rows and
// columns slide onto the even ones, footprint * z + w (0 near, 1 where a cell is a few pixels).
uniform vec4 uMorph;
out vec3 vToCamera;
out vec3 vNormal;
out vec2 vUv;
out vec3 vRipple;  // the fine ripples' phases, linear across the surface
out vec2 vScale;   // the fine ripples' share of the normal, the glints' share of the colour
// Everything but the glints varies slowly over the surface, so it is shaded here: the colour at
// the wave normal, and how it changes per unit of the fine ripples' slope along X and Z. A pixel
// then adds the ripples as two multiply-adds and works out only the glints itself.
out vec4 vColor;
out vec4 vColorX;
out vec4 vColorZ;
// A pixel's footprint on the water grows with distance and with a grazing view.
float footprint(vec3 toCamera, float dist) {
  float grazing = max(abs(toCamera.y / dist), 1e-3);
  return (dist * uPixelSize.x + uPixelSize.y) * sqrt(1.0 + 1.0 / (grazing * grazing));
}
// Lit body, sky reflection, fog and cover at normal n, seen along v.
vec4 surfaceAt(vec3 p, vec3 n, vec3 v, float fog, vec3 behind) {
  float rim = 1.0 - clamp(dot(n, v), 0.0, 1.0);
  float rim2 = rim * rim;
  float fresnel = 0.04 + 0.96 * rim2 * rim2 * rim;
  vec3 body = lightAt(p, n, v, uColor.rgb);
  vec3 r = reflect(-v, n);
  vec3 sky = mix(uSkyBottom, uSkyTop, clamp(r.y * 1.5, 0.0, 1.0));
  vec3 c = mix(body, sky, clamp(fresnel * 0.85 + 0.1, 0.0, 1.0));
  float alpha = clamp(uColor.a * (0.78 + 0.22 * fresnel), 0.0, 1.0);
  vec3 surface = mix(c, uFogColor, fog);
#ifdef OVER_NOTHING
  // Blended here with the sky it hides, the sky's own gradient along this view ray, and drawn
  // opaque.
  return vec4(mix(behind, surface, alpha), alpha);
#else
  return vec4(surface, alpha);
#endif
}
)";
const char* kWaterVertexMain = R"(void main() {
  // Far away a group of two by two cells becomes one: each odd grid line slides onto the even one
  // below it, so a fine group there has the shape and the shading of its coarse cell, and the
  // two meet without cracks wherever the renderer draws one beside the other.
  vec3 toFlat = uCameraPos - (uModel * vec4(aPos, 1.0)).xyz;
  float coarse = clamp(footprint(toFlat, length(toFlat)) * uMorph.z + uMorph.w, 0.0, 1.0);
  vec2 slide = fract(aUv * uMorph.x * 0.5) * 2.0 * uMorph.y * coarse;
  vec4 w = uModel * vec4(aPos - vec3(slide.x, 0.0, slide.y) * 10.0, 1.0);
  float h = 0.0;
  vec2 slope = vec2(0.0);
  for (int i = 0; i < kWaves.length(); ++i) {
    vec2 d = normalize(kWaves[i].xy);
    float k = kWaves[i].w;
    float speed = sqrt(9.81 / k);
    float phase = k * dot(d, w.xz) - speed * k * uTime * 0.35;
    h += kWaves[i].z * sin(phase);
    slope += kWaves[i].z * k * cos(phase) * d;
  }
  w.y += h;
  vec3 n = normalize(vec3(-slope.x, 1.0, -slope.y));
  vNormal = n;
  vUv = aUv - slide;
  gl_Position = uViewProj * w;
  // sin(a) sin(b) + sin(c) / 2 makes the fine ripples; their slope needs sin(a + b), sin(b - a)
  // and cos(c).
  float a = w.x * 7.3 + uTime * 2.1;
  float b = w.z * 6.1 - uTime * 1.7;
  vRipple = vec3(a + b, b - a, (w.x + w.z) * 13.7 - uTime * 3.3);
  vec3 toCamera = uCameraPos - w.xyz;
  vToCamera = toCamera;
  float dist = length(toCamera);
  vec3 v = toCamera / dist;
  float fog = clamp(dist * uFog.x + uFog.y, 0.0, 1.0);
  // Ripples smaller than a pixel's footprint would only shimmer (as waterRipples).
  float ripple = 0.015 * clamp(1.0 - footprint(toCamera, dist) * 10.0, 0.0, 1.0);
  float up = mix(-v.y, gl_Position.y / gl_Position.w * 0.5, uOrtho);
  vec3 behind = mix(uBehindBottom, uBehindTop, smoothstep(-0.08, 0.45, up));
  vec4 c = surfaceAt(w.xyz, n, v, fog, behind);
  vColor = c;
  // Central differences over about half the ripples' reach: the change across it is what a
  // pixel sees, not the tangent at the wave normal alone.
  const float kStep = 0.1;
  vec3 dx = vec3(kStep, 0.0, 0.0), dz = vec3(0.0, 0.0, kStep);
  float per = ripple / (2.0 * kStep);
  vColorX = (surfaceAt(w.xyz, normalize(n - dx), v, fog, behind) -
             surfaceAt(w.xyz, normalize(n + dx), v, fog, behind)) * per;
  vColorZ = (surfaceAt(w.xyz, normalize(n - dz), v, fog, behind) -
             surfaceAt(w.xyz, normalize(n + dz), v, fog, behind)) * per;
#ifdef OVER_NOTHING
  vScale = vec2(ripple, (1.0 - fog) * c.a);
#else
  vScale = vec2(ripple, 1.0 - fog);
#endif
}
)";

// The vertex program with the wave table written out from kWaterWaves, so the renderer's allowance
// for the waves and the waves themselves come from one list.
std::string waterVertex(const std::string& prologue) {
  // Keeps each number a float literal: a text such as 2 gets .0 appended, while 0.5 or 1e-05
  // already has a point or an exponent.
  auto f = [](float x) {
    std::string t = shortestText(x);
    return t.find_first_of(".e") == std::string::npos ? t + ".0" : t;
  };
  // The prologue must already hold the version line and lightAt, which surfaceAt in the head
  // calls. The wave table goes between head and main, as main loops over kWaves.length() and so
  // follows the table's size by itself.
  std::string s = prologue + kWaterVertexHead;
  s += "const vec4 kWaves[" + num(static_cast<int>(std::size(kWaterWaves))) + "] = vec4[" +
       num(static_cast<int>(std::size(kWaterWaves))) + "](\n";
  for (size_t i = 0; i < std::size(kWaterWaves); ++i) {
    const WaterWave& w = kWaterWaves[i];
    // The order is fixed by kWaterVertexMain: xy is the direction, which it normalises, z the
    // amplitude and w the wave number.
    s += "  vec4(" + f(w.dx) + ", " + f(w.dz) + ", " + f(w.amplitude) + ", " + f(w.number) + ")";
    // The last entry closes the constructor, as GLSL takes no trailing comma there.
    s += i + 1 < std::size(kWaterWaves) ? ",\n" : ");\n";
  }
  return s + kWaterVertexMain;
}

// Adds to the colour worked out per vertex only what changes from pixel to pixel. The factors
// 3.65, 3.05 and 6.85 are half of 7.3, 6.1 and 13.7 in kWaterVertexMain's phases, so the two sets
// must change together. Where vScale.x is 0 the ripples can be skipped without a seam, because
// vColorX and vColorZ carry the same factor. A texture multiplies the glints as well, since it is
// applied after them.
const char* kWaterMain = R"(
in vec3 vToCamera;
in vec3 vNormal;
in vec2 vUv;
in vec3 vRipple;
in vec2 vScale;
in vec4 vColor;
in vec4 vColorX;
in vec4 vColorZ;
uniform sampler2D uTex;
uniform float uTime;
out vec4 fragColor;
// A sine within a thousandth, in a few multiplies: a parabola per half period, refined once.
float fastSin(float x) {
  float t = fract(x * 0.15915494 + 0.5) * 2.0 - 1.0;  // x as a share of a period, -1 to 1
  float y = 4.0 * t * (1.0 - abs(t));
  y = 0.225 * (y * abs(y) - y) + y;
  return -y;
}
float fastCos(float x) { return fastSin(x + 1.5707963); }
// Slope of the fine ripples over the surface from their phases. The products of sines and
// cosines of a and b are written as sines of their sum and difference: two sines, not four.
vec2 rippleSlope(vec3 phases) {
  float c = 6.85 * fastCos(phases.z);
  float sum = fastSin(phases.x), diff = fastSin(phases.y);
  return vec2(3.65 * (sum + diff) + c, 3.05 * (sum - diff) + c);
}
void main() {
  vec4 c = vColor;
  vec3 n = vNormal;
  // Fine ripples on top of the vertex waves break up the highlights into glints; they are not
  // computed where they have faded out.
#ifdef RIPPLES
  if (vScale.x > 0.0) {
    vec2 slope = rippleSlope(vRipple);
    c += vColorX * slope.x + vColorZ * slope.y;
    n -= vec3(slope.x, 0.0, slope.y) * vScale.x;
  }
#endif
  n = normalize(n);
  vec3 r = reflect(-normalize(vToCamera), n);
  vec3 glint = vec3(0.0);
  GLINTS
  c.rgb += glint * vScale.y;
#ifdef TEXTURED
  // A picture on water tints it as a whole, drifting slowly.
  c.rgb *= texture(uTex, vUv * 4.0 + vec2(uTime * 0.02, uTime * 0.013)).rgb;
#endif
#ifdef OVER_NOTHING
  fragColor = vec4(c.rgb, 1.0);
#else
  fragColor = c;
#endif
}
)";

// The sun's glints on water, r^600 * 4 + r^40 / 4, by repeated squaring.
std::string glintsGlsl(int dirs) {
  // 600 is 512 + 64 + 16 + 8 and 40 is 32 + 8, so the repeated squares give both powers without a
  // pow: a narrow bright core and a faint wide glow around it. The text reads r and adds to glint,
  // both in scope at kWaterMain's marker.
  std::string s;
  for (int i = 0; i < dirs; ++i) {
    std::string k = "[" + num(i) + "]";
    s += "{\n";
    s += "    float g = max(dot(r, uDirDir" + k + "), 0.0);\n";
    s += "    float g2 = g * g, g4 = g2 * g2, g8 = g4 * g4, g16 = g8 * g8, g32 = g16 * g16;\n";
    s += "    float g64 = g32 * g32, g128 = g64 * g64, g256 = g128 * g128, g512 = g256 * g256;\n";
    s += "    glint += uDirColor" + k + " * (g512 * g64 * g16 * g8 * 4.0 + g32 * g8 * 0.25);\n";
    s += "  }\n  ";
  }
  return s;
}

// A full-screen triangle, drawn before the scene over the rows water leaves open or at the far
// plane behind it. The view ray is linear across the screen, so the vertices carry it. uFlip 1
// draws it upside down, rays unchanged, for a copy that turns it back.
const char* kSkyVertex = R"(#version 330 core
uniform mat4 uInvViewProj;
uniform float uFlip;
out vec2 vNdc;
out vec3 vRay;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vNdc = p;
  vec4 a = uInvViewProj * vec4(p, -1.0, 1.0);
  vec4 b = uInvViewProj * vec4(p, 1.0, 1.0);
  vRay = b.xyz / b.w - a.xyz / a.w;
  gl_Position = vec4(p.x, uFlip > 0.5 ? -p.y : p.y, 1.0, 1.0);
}
)";

// Every view ray of an orthographic camera is the same: its sky follows the screen instead.
const char* kSkyFragment = R"(
in vec2 vNdc;
in vec3 vRay;
uniform vec4 uTop;
uniform vec4 uBottom;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
#ifdef TEXTURED
#ifdef ORTHO
  vec2 uv = vNdc * 0.5 + 0.5;
#else
  vec3 dir = normalize(vRay);
  vec2 uv = vec2(atan(dir.x, dir.z) / 6.2831853 + 0.5, asin(clamp(dir.y, -1.0, 1.0)) / 3.1415927 + 0.5);
#endif
  fragColor = vec4(texture(uTex, uv).rgb * uTop.rgb, 1.0);
#else
#ifdef ORTHO
  float h = vNdc.y * 0.5;
#else
  float h = vRay.y * inversesqrt(dot(vRay, vRay));
#endif
  float t = smoothstep(-0.08, 0.45, h);
  fragColor = vec4(mix(uBottom.rgb, uTop.rgb, t), 1.0);
#endif
}
)";

// There is no model matrix: aPos is already a corner's place in the world, so whoever fills the
// buffer has to turn the quad towards the camera. aCorner only tells the pixels how far from the
// middle they are.
const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vCorner;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vCorner = aCorner;
  vColor = aColor;
  vWorld = aPos;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Rounds the quad off into a soft disc: full alpha out to 0.6 of the radius, half at 0.8 and none
// from 1. Pixels at or below 0.003 are discarded, so the quad's empty corners are not blended at
// all.
const char* kParticleMain = R"(
in vec2 vCorner;
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
void main() {
  float d = length(vCorner);
  float a = vColor.a * (1.0 - smoothstep(0.6, 1.0, d));
  if (a <= 0.003) discard;
  fragColor = vec4(applyFog(vColor.rgb, vWorld), a);
}
)";

// Takes positions in the units of uScreen and maps them to -1 to 1: on a screen of 800 by 600 the
// point (400, 300) lands in the middle and (0, 0) at the bottom left. The colour is flat, so a
// triangle takes it from one vertex and its three vertices should agree.
const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
flat out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The colour multiplies the texel including its alpha, so a white picture takes on the vertex
// colour and a transparent one stays transparent.
const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
flat in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  fragColor = texture(uTex, vUv) * vColor;
}
)";

// For shapes without a picture, which saves the texture read. kUiVertex still writes vUv; an
// output no later stage reads is allowed.
const char* kUiFlatFragment = R"(#version 330 core
flat in vec4 vColor;
out vec4 fragColor;
void main() {
  fragColor = vColor;
}
)";

// `what` must not be empty: find would match at every position and the loop would not end.
std::string replaced(std::string s, const std::string& what, const std::string& with) {
  // The search goes on behind the inserted text, so a replacement that contains the marker itself
  // is not replaced again.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
  return s;
}

// Lit per vertex; the pixels see only the sun's direction and colour, for the glints.
ShaderSource waterShader(const MeshVariant& v, int dirs, int points) {
  // These two defines go to both stages. OVER_NOTHING has to: the vertices blend in the sky behind
  // and weaken the glints by the alpha, and the pixels then write an alpha of 1.
  std::string defines = "#version 330 core\n";
  if (v.textured) defines += "#define TEXTURED\n";
  if (v.overNothing) defines += "#define OVER_NOTHING\n";
  std::string fragment = defines;
  // Only the pixels know this define. The vertex stage passes the ripples' phases and scale either
  // way, so its text is the same with and without them.
  if (v.ripples) fragment += "#define RIPPLES\n";
  // Declared by hand because the fragment does not include the lighting helpers. The test keeps
  // out arrays of size 0, which GLSL does not allow.
  if (dirs > 0) {
    fragment += "uniform vec3 uDirDir[" + num(dirs) + "];\n";
    fragment += "uniform vec3 uDirColor[" + num(dirs) + "];\n";
  }
  // Without glints the normal and the view direction go unused, and so unshaded.
  fragment += replaced(kWaterMain, "GLINTS", glintsGlsl(v.glints ? dirs : 0));
  // The water's body is lit without highlights, as the glints take their place. `defines` leads,
  // so the version line stays first.
  return {"water", waterVertex(defines + lightingGlsl(dirs, points, false)), fragment};
}

// Every program is written for OpenGL 3.3 core; WebGL 2 takes the same text under its own version
// line and default precisions.
std::string withPrologue(const char* text) {
  constexpr std::string_view desktop = "#version 330 core\n";
  std::string_view body(text);
  // Taking the line off and putting one back leaves desktop text unchanged and accepts text that
  // came without it.
  if (body.substr(0, desktop.size()) == desktop) body.remove_prefix(desktop.size());
#ifdef __EMSCRIPTEN__
  // The precisions are needed here: in GLSL ES a fragment shader has no default one for float.
  return "#version 300 es\nprecision highp float;\nprecision highp int;\n" + std::string(body);
#else
  return std::string(desktop) + std::string(body);
#endif
}

// Returns a shader the caller owns, or 0 after logging the driver's message with the program's
// name and stage.
GLuint compile(GLenum stage, const char* source, const char* name, const char* stageName) {
  GLuint s = glCreateShader(stage);
  const std::string program = withPrologue(source);
  // Points into `program`, which must outlive the glShaderSource call; GL keeps its own copy from
  // then on.
  const char* text = program.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::error(std::string("render: shader ") + name + " (" + stageName + "): " + log);
    // The log has to be read before this, as the shader's name is gone afterwards.
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

uint32_t MeshVariant::key() const {
  // Variants whose text differs must not share a key, or a cache by key would draw one with the
  // other's program; a new field that changes the text needs a bit here. The surface takes bits 0
  // and 1, directional lights 2 to 4 and point lights 5 to 7, so a count above 7 would spill into
  // its neighbour. Surface 1 with two directional lights, one point light and specular gives 1 + 8
  // + 32 + 256 = 297. The bits for glints and ripples are set when these are missing.
  return static_cast<uint32_t>(surface) | static_cast<uint32_t>(dirLights) << 2 |
         static_cast<uint32_t>(pointLights) << 5 | (specular ? 1u << 8 : 0u) |
         (textured ? 1u << 9 : 0u) | (overNothing ? 1u << 10 : 0u) | (fog ? 1u << 11 : 0u) |
         (twoSided ? 1u << 12 : 0u) | (flatFaces ? 1u << 13 : 0u) | (vertexFog ? 1u << 14 : 0u) |
         (batched ? 1u << 15 : 0u) | (glints ? 0u : 1u << 16) | (ripples ? 0u : 1u << 17) |
         (sphere ? 1u << 18 : 0u) | (cylinder ? 1u << 19 : 0u) | (orthographic ? 1u << 20 : 0u) |
         (instanced ? 1u << 21 : 0u);
}

bool roundLightingFlat(const MeshVariant& v) {
  // Flat, one light's inputs and the shape's own stay within the 15 rows of four that every
  // WebGL 2 renderer passes from vertex to pixel; more lights are read as uniforms.
  return std::min<int>(v.dirLights, kMaxLights) + std::min<int>(v.pointLights, kMaxLights) <= 1;
}

// A lit face qualifies only if its light is one value all over. A point light's direction and
// falloff change across a face, and the vertex stage cannot tell which side of a two-sided face
// will be seen.
bool MeshVariant::litPerVertex() const {
  return surface == Surface::Unlit ||
         (surface == Surface::Lit && flatFaces && !twoSided && pointLights == 0);
}

ShaderSource meshShader(const MeshVariant& v) {
  // Limits the written arrays to kMaxLights, the number of lights FrameLights has room for.
  int dirs = std::min<int>(v.dirLights, kMaxLights),
      points = std::min<int>(v.pointLights, kMaxLights);
  bool water = v.surface == MeshVariant::Surface::Water;
  if (water) return waterShader(v, dirs, points);
  bool lit = v.surface != MeshVariant::Surface::Unlit;
  if (v.litPerVertex()) {
    bool unlit = !lit;
    // Goes into both stages, because FLAT has to mean the same on vLit's output and its input.
    std::string defines;
    if (unlit) defines += "#define UNLIT\n";
    if (v.batched) defines += "#define BATCHED\n";
    // Unlit colour is one for the whole mesh; lit colour is one a face only for flat faces.
    defines += unlit || v.flatFaces ? "#define FLAT flat\n" : "#define FLAT\n";
    // Point lights are 0 because litPerVertex rules them out. Highlights are off because this
    // stage hands lightAt a zero view vector; the pixels add them instead. The helpers are
    // included for unlit meshes too, whose fog needs uCameraPos and uFog.
    std::string vertex = std::string(kMeshInputs) + defines +
                         lightingGlsl(unlit ? 0 : dirs, 0, false) + kVertexLitMain;
    std::string fragment = "#version 330 core\n" + defines;
    fragment +=
        v.textured ? "#define TEXEL(uv) texture(uTex, uv)\n" : "#define TEXEL(uv) vec4(1.0)\n";
    // Without fog neither name is defined and the fragment drops the blend altogether.
    if (v.fog) fragment += v.vertexFog ? "#define VERTEX_FOG\n" : "#define PIXEL_FOG\n";
    // Needs a directional light as well as the material's flag; otherwise faceHighlightsGlsl would
    // have nothing to write.
    bool highlight = !unlit && v.specular && dirs > 0;
    if (highlight) fragment += "#define HIGHLIGHT\n";
    // Called even without a highlight, for the fog uniforms it declares.
    fragment += lightingGlsl(highlight ? dirs : 0, 0, highlight);
    fragment +=
        replaced(kVertexLitFragment, "HIGHLIGHTS", faceHighlightsGlsl(highlight ? dirs : 0));
    return {unlit ? "unlit" : "lit per face", vertex, fragment};
  }
  // Without fog the macro ignores its second argument, so the distance kShadeAt passes in is never
  // worked out.
  const char* fog = v.fog ? "#define FOG(c, dist) fogAt(c, dist)\n" : "#define FOG(c, dist) (c)\n";
  // Comes after the per-vertex case, so a variant that litPerVertex accepts never gets here. The
  // round programs take their colour from fColor alone and do not look at `textured` or
  // `twoSided`.
  if (v.sphere || v.cylinder) {
    std::string shape = std::string("#version 330 core\n") +
                        (v.cylinder ? "#define CYLINDER\n" : "") +
                        (v.orthographic ? "#define ORTHO\n" : "");
    bool flat = roundLightingFlat(v);
    // The exponent and strength of an instance can reach the pixels only as flat inputs, so with
    // more lights than roundLightingFlat allows the program is written without instancing, even if
    // the variant asks for it.
    bool instanced = v.instanced && flat;
    if (instanced) shape += "#define INSTANCED\n";
    // Both calls must get the same dirs, points and flat: the outputs of the first are the inputs
    // of the second, and a difference would only show when linking.
    return {v.cylinder ? "lit cylinder" : "lit sphere",
            shape + passLightingGlsl(dirs, points, flat, instanced) + kSphereVertex,
            shape + fog + lightingGlsl(dirs, points, v.specular, flat) + kShadeAt + kSphereMain};
  }
  std::string fragment = std::string("#version 330 core\n") + fog;
  fragment +=
      v.textured ? "#define TEXEL(uv) texture(uTex, uv)\n" : "#define TEXEL(uv) vec4(1.0)\n";
  if (v.twoSided) fragment += "#define TWO_SIDED\n";
  fragment += lightingGlsl(lit ? dirs : 0, lit ? points : 0, lit && v.specular) + kShadeAt;
  fragment += kLitMain;
  return {"lit", std::string(kMeshInputs) + kMeshVertexMain, fragment};
}

// The four combinations share one vertex text, which passes on both the screen position and the
// view ray; the defines decide which of them the pixels read.
ShaderSource skyboxShader(bool textured, bool orthographic) {
  return {"skybox", kSkyVertex,
          std::string("#version 330 core\n") + (textured ? "#define TEXTURED\n" : "") +
              (orthographic ? "#define ORTHO\n" : "") + kSkyFragment};
}

// Asks for no lights: only applyFog and its uniforms are wanted, and lightAt comes along unused.
ShaderSource particleShader() {
  return {"particle", kParticleVertex,
          "#version 330 core\n" + lightingGlsl(0, 0, false) + kParticleMain};
}

ShaderSource uiShader() { return {"ui", kUiVertex, kUiFragment}; }
ShaderSource uiFlatShader() { return {"ui flat", kUiVertex, kUiFlatFragment}; }

// The caller owns the program returned. On 0 Program::load stops before it looks up any uniform.
uint32_t buildProgram(const ShaderSource& source) {
  // Both stages are compiled before either result is tested, so errors in both are logged in one
  // go.
  GLuint vs = compile(GL_VERTEX_SHADER, source.vertex.c_str(), source.name.c_str(), "vertex");
  GLuint fs = compile(GL_FRAGMENT_SHADER, source.fragment.c_str(), source.name.c_str(), "fragment");
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion here and go away with the program, so they need
  // no tracking, whether linking worked or not.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  // Stages that compile can still fail together, for instance when an input has no matching
  // output, so linking gets its own test and log.
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    Log::error("render: shader " + source.name + " (link): " + log);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace engine::gl
