#include "platform/backend/GlRenderer.h"

#include "platform/backend/Gl.h"
#include "platform/backend/GlRendererState.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/Rendering.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace engine {

using gl::FrameLights;
using gl::kMaxLights;
using gl::ParticleVertex;
using gl::Program;
using gl::rgb;

GlRenderer::GlRenderer(std::filesystem::path contentDir)
    : m_state(std::make_unique<State>(std::move(contentDir))) {
  State& s = *m_state;
  glGenVertexArrays(1, &s.emptyVao);
  glGenVertexArrays(1, &s.particleVao);
  glGenBuffers(1, &s.particleVbo);
  glBindVertexArray(s.particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, s.particleVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<void*>(offsetof(ParticleVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<void*>(offsetof(ParticleVertex, corner)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                        reinterpret_cast<void*>(offsetof(ParticleVertex, color)));
  glBindVertexArray(0);
  s.fallback.color = Color{0.8f, 0.8f, 0.8f, 1};
  s.renderers.reserve(1024);
  s.opaque.reserve(1024);
  s.particleVerts.reserve(6 * 1024);
}

GlRenderer::~GlRenderer() {
  State& s = *m_state;
  for (auto& [key, p] : s.meshPrograms) {
    if (p.id) glDeleteProgram(p.id);
  }
  for (Program* p : {&s.sky[0], &s.sky[1], &s.sky[2], &s.sky[3], &s.particle}) {
    if (p->id) glDeleteProgram(p->id);
  }
  glDeleteVertexArrays(1, &s.emptyVao);
  if (s.skyCache.framebuffer) glDeleteFramebuffers(1, &s.skyCache.framebuffer);
  if (s.skyCache.texture) glDeleteTextures(1, &s.skyCache.texture);
  glDeleteVertexArrays(1, &s.particleVao);
  glDeleteBuffers(1, &s.particleVbo);
  if (s.lastFrame) glDeleteSync(s.lastFrame);
  for (gl::BoxBatch& b : s.batches) gl::release(b.mesh);
  for (gl::BoxBatch& b : s.roundBatches) gl::release(b.mesh);
  if (s.batchIndexBuffer) glDeleteBuffers(1, &s.batchIndexBuffer);
}

int GlRenderer::drawCalls() const { return m_state->drawCalls; }

void GlRenderer::copySky(bool copy) { m_state->cacheSky = copy; }

int GlRenderer::skyPicturesDrawn() const { return m_state->skyCache.drawn; }

void GlRenderer::drawWaterOverSceneryEverywhere(bool everywhere) {
  m_state->underWaterEverywhere = everywhere;
}

void GlRenderer::drawWaterByTheWholeProgram(bool whole) { m_state->waterWhole = whole; }

int GlRenderer::glintingWaterGroups() const { return m_state->glintingGroups; }

void GlRenderer::State::collect(Engine& engine) {
  // The walk over every object and component is kept while no object comes, goes or is switched
  // on or off: in a still scene it costs the frame more in cache misses than its few instructions.
  if (engine.structureVersion() != collected) {
    collected = engine.structureVersion();
    renderers.clear();
    lights.clear();
    particleSystems.clear();
    for (const auto& o : engine.objects()) {
      if (o->isDestroyPending() || !o->activeInHierarchy()) continue;
      for (const auto& c : o->components()) {
        if (!c->enabled()) continue;
        if (auto* r = componentAs<MeshRenderer>(*c)) {
          renderers.push_back(r);
        } else if (auto* l = componentAs<Light>(*c)) {
          if (lights.size() < 2 * kMaxLights) lights.push_back(l);
        } else if (auto* p = componentAs<ParticleSystem>(*c)) {
          particleSystems.push_back(p);
        }
      }
    }
  }
  systems.clear();
  for (const ParticleSystem* p : particleSystems) {
    if (!p->particles().empty()) systems.push_back(p);
  }
  FrameLights& f = frameLights;
  f.dirs = f.points = 0;
  for (const Light* l : lights) {
    Vec3 c = rgb(l->color) * l->intensity;
    if (l->kind == Light::Kind::Directional && f.dirs < kMaxLights) {
      f.dirDir[f.dirs] = -l->transform().forward();
      f.dirColor[f.dirs++] = c;
    } else if (l->kind == Light::Kind::Point && f.points < kMaxLights) {
      f.pointPos[f.points] = l->transform().position();
      f.pointInvRange[f.points] = 1.0f / std::max(l->range, 1e-3f);
      f.pointColor[f.points++] = c;
    }
  }
}

Program& GlRenderer::State::meshProgram(const gl::MeshVariant& v) {
  Program& p = meshPrograms[v.key()];
  return loaded(p, [&] { return gl::meshShader(v); });
}

void GlRenderer::State::setFrameUniforms(Program& p, Engine& engine, Vec3 cameraPos,
                                         const Mat4& viewProj) {
  if (!p.id || p.frame == frame) return;
  p.frame = frame;
  const RenderSettings& rs = engine.renderSettings();
  glUseProgram(p.id);
  glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3fv(p.cameraPos, 1, glm::value_ptr(cameraPos));
  glUniform3f(p.ambient, rs.ambient.r, rs.ambient.g, rs.ambient.b);
  // Linear fog from start to end as one multiply-add on the distance; none is a zero factor.
  float fogScale = rs.fog ? 1.0f / std::max(rs.fogEnd - rs.fogStart, 1e-3f) : 0.0f;
  glUniform2f(p.fog, fogScale, -rs.fogStart * fogScale);
  glUniform3f(p.fogColor, rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
  glUniform1f(p.time, static_cast<float>(std::fmod(engine.time().time(), 3600.0)));
  const FrameLights& f = frameLights;
  if (f.dirs) {
    glUniform3fv(p.dirDir, f.dirs, glm::value_ptr(f.dirDir[0]));
    glUniform3fv(p.dirColor, f.dirs, glm::value_ptr(f.dirColor[0]));
  }
  if (f.points) {
    glUniform3fv(p.pointPos, f.points, glm::value_ptr(f.pointPos[0]));
    glUniform3fv(p.pointColor, f.points, glm::value_ptr(f.pointColor[0]));
    glUniform1fv(p.pointInvRange, f.points, f.pointInvRange);
  }
  // Water reflects the sky, or the fog or clear colour when there is none.
  Vec3 top(0.55f, 0.7f, 0.9f), bottom(0.8f, 0.88f, 0.95f);
  if (rs.skybox) {
    top = rgb(rs.skybox->color);
    bottom = rgb(rs.skybox->colorBottom);
  } else if (rs.fog) {
    top = bottom = rgb(rs.fogColor);
  }
  glUniform3fv(p.skyTop, 1, glm::value_ptr(top));
  glUniform3fv(p.skyBottom, 1, glm::value_ptr(bottom));
  glUniform3fv(p.behindTop, 1, glm::value_ptr(f.behindTop));
  glUniform3fv(p.behindBottom, 1, glm::value_ptr(f.behindBottom));
  glUniform1f(p.ortho, f.ortho);
  glUniform3fv(p.viewDir, 1, glm::value_ptr(f.viewDir));
  glUniform2f(p.pixelSize, f.pixelSize.x, f.pixelSize.y);
}

bool GlRenderer::State::hasStencil() {
  if (stencilBits < 0) {
    GLint type = GL_NONE, bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE) {
      glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL,
                                            GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &bits);
    }
    stencilBits = bits;
  }
  return stencilBits > 0;
}

void GlRenderer::State::drawParticles(const Camera& cam, const Mat4& viewProj, Engine& engine) {
  if (systems.empty()) return;
  Program& p = loaded(particle, [] { return gl::particleShader(); });
  if (!p.id) return;
  particleVerts.clear();
  Vec3 right = cam.transform().right(), up = cam.transform().up();
  for (const ParticleSystem* ps : systems) {
    float half = ps->size * 0.5f;
    Vec3 r = right * half, u = up * half;
    for (const ParticleSystem::Particle& pt : ps->particles()) {
      float t = pt.lifetime > 0 ? math::clamp01(pt.age / pt.lifetime) : 1.0f;
      Color c{
          math::lerp(ps->color.r, ps->colorEnd.r, t), math::lerp(ps->color.g, ps->colorEnd.g, t),
          math::lerp(ps->color.b, ps->colorEnd.b, t), math::lerp(ps->color.a, ps->colorEnd.a, t)};
      if (c.a <= 0.003f) continue;
      ParticleVertex a{pt.position - r - u, {-1, -1}, c};
      ParticleVertex b{pt.position + r - u, {1, -1}, c};
      ParticleVertex d{pt.position + r + u, {1, 1}, c};
      ParticleVertex e{pt.position - r + u, {-1, 1}, c};
      particleVerts.insert(particleVerts.end(), {a, b, d, a, d, e});
    }
  }
  if (particleVerts.empty()) return;
  setFrameUniforms(p, engine, cam.transform().position(), viewProj);
  glUseProgram(p.id);
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  // A fresh store each frame: the driver need not wait for last frame's draw to finish with it.
  size_t bytes = particleVerts.size() * sizeof(ParticleVertex);
  particleCapacity = std::max(bytes, particleCapacity);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleCapacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), particleVerts.data());
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(particleVerts.size()));
  ++drawCalls;
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

void GlRenderer::draw(Engine& engine) {
  State& s = *m_state;
  s.drawCalls = 0;
  int w = engine.input().screenWidth(), h = engine.input().screenHeight();
  if (w <= 0 || h <= 0) return;
  s.width = w;
  s.height = h;
  ++s.frame;
  glViewport(0, 0, w, h);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glFrontFace(GL_CW);  // left-handed world: outward faces wind clockwise on screen
  glCullFace(GL_BACK);

  Camera* cam = Camera::main(engine);
  const RenderSettings& rs = engine.renderSettings();
  Color bg = cam ? cam->background : Color{0, 0, 0, 1};
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(bg.r, bg.g, bg.b, 1);
#ifdef __EMSCRIPTEN__
  glClearDepthf(1.0f);
#else
  glClearDepth(1.0);
#endif
  glClearStencil(0);
  glStencilMask(0xFF);
  constexpr GLbitfield kDepthStencil = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  if (!cam) glClear(GL_COLOR_BUFFER_BIT | kDepthStencil);

  if (cam) {
    s.collect(engine);
    float aspect = static_cast<float>(w) / static_cast<float>(h);
    Mat4 view = cam->viewMatrix();
    Mat4 proj = cam->projectionMatrix(aspect);
    Mat4 viewProj = proj * view;
    Vec3 camPos = cam->transform().position();

    FrameLights& f = s.frameLights;
    f.ortho = cam->orthographic ? 1.0f : 0.0f;
    f.viewDir = cam->transform().forward();
    f.behindTop = f.behindBottom = rgb(bg);
    f.pixelSize =
        cam->orthographic
            ? Vec2(0, 2 * cam->orthographicSize / static_cast<float>(h))
            : Vec2(2 * std::tan(cam->fieldOfView * 0.5f * math::kDeg2Rad) / static_cast<float>(h),
                   0);
    if (rs.skybox) {
      f.behindTop = rgb(rs.skybox->color);
      f.behindBottom = rgb(rs.skybox->colorBottom);
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    s.buildItems(engine, viewProj, camPos);
    const std::array<int, 4> screen{0, 0, w, h};
    // Water hides most of the sky. Where nothing lies under it, it is drawn opaque with the sky's
    // colour folded in, so those pixels are shaded once; over the scene it is blended. The stencil
    // tells the two apart: the scene marks 1, water over nothing 2. A textured sky cannot be
    // folded in and is drawn under the water.
    bool split = !s.water.empty() && (!rs.skybox || rs.skybox->texture.empty()) && s.hasStencil();
    // Opaque water hides the sky: it is drawn only over the rows water leaves open, and water
    // covers every other row, so no pixel keeps the clear colour and it need not be written.
    // Mostly open sky is cheaper drawn first with no depth test than tested behind the scene.
    bool skyBand = split && rs.skybox && s.skyProgram(*rs.skybox, *cam).id;
    int skyRows[2] = {0, h};
    bool skyShows = skyBand && s.skyRows(viewProj, skyRows);
    // A copied sky costs next to nothing, so it always goes first; before the clear, which the
    // software rasteriser would otherwise carry out on its own to copy after it.
    bool skyCopied = skyShows && s.skyFromCache(*rs.skybox, *cam, view, proj, skyRows);
    glClear(skyBand ? kDepthStencil : GL_COLOR_BUFFER_BIT | kDepthStencil);
    bool skyFirst = skyCopied || (skyShows && s.mostlyOpen(viewProj, skyRows));
    if (skyFirst && !skyCopied) s.drawSky(*rs.skybox, *cam, view, proj, skyRows, false);
    if (split) {
      glEnable(GL_STENCIL_TEST);
      glStencilMask(0xFF);
      glStencilFunc(GL_ALWAYS, 1, 0xFF);
      glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
    s.drawItems(s.opaqueDrawn, engine, camPos, viewProj);
    if (split) {
      glStencilFunc(GL_EQUAL, 2, 0x01);  // nothing drawn there, or water
      s.drawItems(s.water, engine, camPos, viewProj, true, {&screen, 1}, false, true);
      // Only what reaches below the surface shows through: the rest of the screen is skipped.
      s.underWater(viewProj, camPos);
      if (s.underWaterEverywhere) s.submerged.assign(1, screen);
      if (!s.submerged.empty()) {
        glEnable(GL_SCISSOR_TEST);
        glStencilFunc(GL_EQUAL, 1, 0x03);  // the scene only
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Over small rectangles each water grid is drawn by one program: changing programs for
        // each kind of its groups there costs more than it saves.
        s.drawItems(s.water, engine, camPos, viewProj, false, s.submerged, true,
                    s.underWaterEverywhere);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
      }
      glDisable(GL_STENCIL_TEST);
    }
    if (rs.skybox && (!split || (skyShows && !skyFirst))) {
      s.drawSky(*rs.skybox, *cam, view, proj, skyRows, true);  // where the scene leaves it open
    }
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (!split) s.drawItems(s.water, engine, camPos, viewProj, false, {&screen, 1}, false, true);
    s.drawItems(s.blended, engine, camPos, viewProj);
    glDisable(GL_BLEND);
    s.drawParticles(*cam, viewProj, engine);
    glDisable(GL_DEPTH_TEST);
  }

  s.drawCalls += s.ui.draw(engine, w, h);
  s.text.endFrame();
  glBindVertexArray(0);
  glUseProgram(0);
  // At most one frame queued behind this one. A swap that does not wait (offscreen, minimised,
  // no vertical sync) would otherwise let the game run ahead of the rasteriser, and software GL
  // keeps every queued frame's binned data alive: hundreds of megabytes at 1280x720.
#ifndef __EMSCRIPTEN__
  // A browser hands frames to the screen itself, one per animation frame, and may not wait.
  if (s.lastFrame) {
    glClientWaitSync(s.lastFrame, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
    glDeleteSync(s.lastFrame);
  }
  s.lastFrame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
#endif
}

bool GlRenderer::screenshot(const std::filesystem::path& png) {
  State& s = *m_state;
  if (s.width <= 0 || s.height <= 0) {
    Log::warning("render: " + png.string() + ": screenshot: nothing drawn yet");
    return false;
  }
  gl::Picture pic;
  pic.width = s.width;
  pic.height = s.height;
  pic.rgba.resize(static_cast<size_t>(s.width) * s.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, pic.rgba.data());
  // GL reads bottom row first; pictures store the top row first. The frame is opaque.
  size_t row = static_cast<size_t>(s.width) * 4;
  std::vector<uint8_t> tmp(row);
  for (int y = 0; y < s.height / 2; ++y) {
    uint8_t* a = pic.rgba.data() + row * y;
    uint8_t* b = pic.rgba.data() + row * (s.height - 1 - y);
    std::copy(a, a + row, tmp.begin());
    std::copy(b, b + row, a);
    std::copy(tmp.begin(), tmp.end(), b);
  }
  for (size_t i = 3; i < pic.rgba.size(); i += 4) pic.rgba[i] = 255;
  std::string error;
  if (!gl::writePng(png, pic, error)) {
    Log::error("render: " + png.string() + ": screenshot: " + error);
    return false;
  }
  return true;
}

}  // namespace engine
