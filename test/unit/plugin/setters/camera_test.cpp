// The camera setter: the default thin lens every render target starts with,
// the order of the lens and panoramic writes, and the automatic ray epsilon of each kind of
// camera.
#include "vorlux/setters/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "setter_fixture.h"
#include "vorlux/setters/kernel.h"

namespace Vorlux {
namespace {

// The camera and kernel pins belong to the render target. The epsilon pin belongs to the kernel
// node connected there.
constexpr PinId kCameraPin = 19;
constexpr PinId kKernelPin = 89;
constexpr PinId kEpsilonPin = 144;

class CameraTest : public SetterTest {
 protected:
  // Looked up on each call and not kept, because setting another type of camera puts a different
  // node on the pin.
  ApiNode* Camera() { return target_->inputNode(kCameraPin); }
  float Epsilon() { return target_->inputNode(kKernelPin)->getPinFloat(kEpsilonPin); }
};

// The horizontal field of view checked last follows from the vertical 35 degrees and the film
// shape: 2 x atan(tan(17.5) x 1000 / 600) = 2 x 27.72 = 55.44.
TEST_F(CameraTest, EveryRenderTargetStartsWithTheDefaultThinLens) {
  ApiNode* camera = Camera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->type(), 13);
  struct Float {
    PinId pin;
    float value;
  } floats[] = {{8, 0}, {35, 0}, {10, 1}, {116, 0}, {132, 1}, {9, 1}, {224, 0.02f}};
  for (Float const& f : floats) EXPECT_EQ(camera->getPinFloat(f.pin), f.value) << "pin " << f.pin;
  EXPECT_EQ(camera->getPinInt(227), 1);
  EXPECT_EQ(camera->getPinInt(228), 0);
  // The two stereo filters complete each other: 0.812 + 0.188 = 1 in the last channel, so together
  // they let (1, 1, 1) through.
  EXPECT_EQ(camera->getPinFloat3(93), (Vec3<float>{1, 0, 0.812f}));
  EXPECT_EQ(camera->getPinFloat3(200), (Vec3<float>{0, 1, 0.188f}));
  EXPECT_EQ(camera->getPinFloat2(95), (Vec2<float>{0, 0}));
  EXPECT_FALSE(camera->getPinBool(130));
  EXPECT_TRUE(camera->getPinBool(12)) << "focus type 2: the engine focuses";
  EXPECT_FALSE(camera->getPinBool(127));
  // 35 degrees vertical across the default 1000 x 600 film.
  EXPECT_NEAR(camera->getPinFloat(53), 55.44f, 0.01f);
}

TEST_F(CameraTest, ThinLensPinsAreWrittenInTheirOrder) {
  const std::string document =
      R"({"type": 0, "aperture": 0.5, "distortion": 0.1, "apertureEdge": 2, "lensClipDepth": 0.3,
          "pixelAspectRatio": 1.5, "apertureAspectRatio": 1.25, "perspectiveCorrection": true,
          "stereoMode": 2, "stereoOutput": 1, "stereoDist": 0.04, "leftFilter": {"x": 0.5},
          "rightFilter": {"y": 0.5}, "lensShiftX": 0.1, "focusType": 1, "focalDepth": 3.5, "fov": 40})";
  // Camera() is evaluated before the setter runs, so the writes are recorded on the node already
  // connected. The setter must keep that node when the type stays the same. The order is fixed by
  // the setter, not by the keys in the document.
  const std::vector<PinId> order = PinWriteOrder(Camera(), [&] { CameraSetter::Set(document); });
  // 53 is the new field of view, written last by the field-of-view update.
  EXPECT_EQ(order, (std::vector<PinId>{8, 35, 10, 116, 132, 9, 130, 227, 228, 224, 93, 200, 95, 12, 51, 127, 53}));
  // Automatic focus leaves the focus depth out.
  const std::vector<PinId> automatic =
      PinWriteOrder(Camera(), [&] { CameraSetter::Set(R"({"type": 0, "focusType": 2, "fov": 40})"); });
  // Pin 51 is the one missing from the first list. The other pins are written even though the
  // document names just three keys, so values from an earlier document do not linger.
  EXPECT_EQ(automatic, (std::vector<PinId>{8, 35, 10, 116, 132, 9, 130, 227, 228, 224, 93, 200, 95, 12, 127, 53}));
}

TEST_F(CameraTest, PanoramicPinsAreWrittenInTheirOrderWithTheirDefaults) {
  CameraSetter::Set(R"({"type": 1})");  // the panoramic node first
  ApiNode* camera = Camera();
  ASSERT_EQ(camera->type(), 62);
  // The same document again, now that the node is in place, so that every write falls on the node
  // being watched.
  const std::vector<PinId> again = PinWriteOrder(camera, [] { CameraSetter::Set(R"({"type": 1})"); });
  EXPECT_EQ(again, (std::vector<PinId>{20, 116, 54, 55, 228, 224, 225, 226, 93, 200}));
  struct Float {
    PinId pin;
    float value;
  } floats[] = {{116, 0.001f}, {54, 35}, {55, 60}, {224, 0.065f}, {225, 0.3f}, {226, 90}};
  for (Float const& f : floats) EXPECT_EQ(camera->getPinFloat(f.pin), f.value) << "pin " << f.pin;
  EXPECT_EQ(camera->getPinInt(20), 0);
  EXPECT_EQ(camera->getPinInt(228), 0);
  EXPECT_EQ(camera->getPinFloat3(93), (Vec3<float>{0, 0, 0}));
}

TEST_F(CameraTest, TheRayEpsilonTakesTheAngleOfTheCamerasKind) {
  float const pi = 3.1415927f;
  // Eye 10 m from the target.
  Vec3<float> const eye{0, 0, -10}, origin{0, 0, 0}, up{0, 1, 0};
  struct Case {
    char const* document;
    // Zero marks an angle that is not compared with a fixed number, since pin 53 is derived from
    // fov and the film shape.
    float angle_degrees;  // pin 53 of a thin lens, pin 54 of a panoramic camera
    PinId angle_pin;
  } cases[] = {
      {R"({"type": 0, "fov": 35})", 0, 53},
      {R"({"type": 1, "fovx": 90, "fovy": 45})", 90, 54},
  };
  for (Case const& c : cases) {
    CameraSetter::Set(c.document);
    ASSERT_TRUE(KernelSetter::AutoRayEpsilon());
    // Placing the camera is what brings the kernel's epsilon up to date, so it comes after the
    // camera's kind and angle are set.
    ASSERT_TRUE(CameraSetter::SetPosition(eye, origin, up));
    float const angle = Camera()->getPinFloat(c.angle_pin);
    if (c.angle_degrees > 0) {
      EXPECT_EQ(angle, c.angle_degrees) << c.document;
    }
    // Distance times the square root of the angle in radians times 1e-6. For 90 degrees that is 10
    // x 1.2533 x 1e-6 = 1.2533e-5. The tolerances are relative because a fixed one could easily
    // exceed values this small.
    float const expected = 10.0f * std::sqrt(angle * pi / 180.0f) * 1e-6f;
    EXPECT_NEAR(Epsilon(), expected, expected * 1e-5f) << c.document;
    EXPECT_NEAR(CameraSetter::GetRayEpsilon(target_), expected, expected * 1e-5f) << c.document;
  }
}

// A vector or view value that is not finite is refused: the camera's pins,
// the kernel's epsilon and the stored placement (which a new camera node
// starts from) stay as they were.
TEST_F(CameraTest, ValuesThatAreNotFiniteLeaveTheCameraAsItWas) {
  float const nan = std::nanf(""), inf = INFINITY;
  Vec3<float> const eye{1, 2, -10}, target{0.5f, 0, 0}, up{0, 1, 0};
  ASSERT_TRUE(CameraSetter::SetPosition(eye, target, up));
  ASSERT_TRUE(CameraSetter::SetView(50, false));
  float const fov = Camera()->getPinFloat(53), epsilon = Epsilon();
  struct Case {
    Vec3<float> eye, target, up;
  } const cases[] = {
      {{nan, 0, 0}, target, up},
      {{0, -inf, 0}, target, up},
      {eye, {0, 0, inf}, up},
      {eye, target, {nan, nan, nan}},
  };
  for (Case const& c : cases) {
    EXPECT_FALSE(CameraSetter::SetPosition(c.eye, c.target, c.up));
    EXPECT_EQ(Camera()->getPinFloat3(133), eye);
    EXPECT_EQ(Camera()->getPinFloat3(235), target);
    EXPECT_EQ(Camera()->getPinFloat3(248), up);
    EXPECT_EQ(Epsilon(), epsilon);
  }
  for (bool orthographic : {false, true})
    for (float value : {nan, inf, -inf}) {
      EXPECT_FALSE(CameraSetter::SetView(value, orthographic));
      EXPECT_EQ(Camera()->getPinFloat(53), fov);
      EXPECT_FALSE(Camera()->getPinBool(127)) << "still a perspective view";
    }
  // A panoramic node made now is placed where the last good placement was.
  CameraSetter::Set(R"({"type": 1})");
  EXPECT_EQ(Camera()->getPinFloat3(133), eye);
  CameraSetter::Set(R"({"type": 0})");
}

TEST_F(CameraTest, WithoutACameraThereIsNoEpsilonAndTheKernelKeepsItsOwn) {
  // Far from the roughly 1e-5 the formula gives, so an automatic update would be noticed.
  target_->inputNode(kKernelPin)->setPinValue(kEpsilonPin, 0.5f, true);
  ASSERT_TRUE(target_->connectTo(kCameraPin, nullptr, true, false));
  // A negative result stands for no epsilon, as a real one cannot be below zero. A missing camera
  // and a missing target give the same answer.
  EXPECT_EQ(CameraSetter::GetRayEpsilon(target_), -1.0f);
  EXPECT_EQ(CameraSetter::GetRayEpsilon(nullptr), -1.0f);
  EXPECT_EQ(Epsilon(), 0.5f);
}

}  // namespace
}  // namespace Vorlux
