// Turns one mouse stream into a cursor position on the screen, with acceleration, and collects the wheel.
#pragma once
#include "foundation/MathTypes.h"
#include "platform/Mouse.h"

class CCursorController {
public:
    CCursorController();

    // sensitivityAndBase: (sensitivity, acceleration base); clamp: (x, y, width, height).
    // Position and wheel value stay as they are.
    void Init(MouseState* stream, const CVector2& sensitivityAndBase, const CVector4& clamp, float wheelFactor);
    void Update();

    ButtonState* LeftButton() { return &m_Stream->m_Button[0]; }
    ButtonState* RightButton() { return &m_Stream->m_Button[1]; }
    const CVector2& GetPosition() const { return m_Position; }
    float* GetWheel() { return &m_WheelValue; }
    void SetWheel(float value) { m_WheelValue = value; }

protected:
    MouseState* m_Stream; // not owned
    float m_Sensitivity;
    float m_AccelerationBase;
    CVector2 m_Position;
    CVector4 m_ClampRect; // x, y, width, height
    float m_WheelValue;
    float m_WheelFactor;
};
