// "Camera": an orbit camera that looks at "Target" from "Distance" units
// away, turned by "Orientation" (pitch x, yaw y; z is unused), with a
// perspective projection and an optional procedural shake. It computes
// nothing by itself: the scene calls Apply right before each render stage
// that draws from the camera's point of view.
#pragma once

#include "graph/ValueNode.h"

struct GlobalValues;

class CameraNode : public Node {
public:
    CameraNode();

    // Writes gWorld (identity), gProjection and gCamera. The aspect ratio is
    // that of gRenderTargetSize, the target bound just before.
    void Apply(GlobalValues& values);

    // Tells the scene on every new connection or value (OutputChanged).
    void HandleMessage(const Message& message) override;

    FloatSlot fieldOfView;  // full vertical angle, radians
    FloatSlot farZ;
    FloatSlot nearZ;
    FloatSlot distance;
    ValueSlot<kVec3> target;
    ValueSlot<kVec3> orientation;
    FloatSlot shake;
    FloatSlot shakeTime;
    FloatSlot shakeSpeed;
};
