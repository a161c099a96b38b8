#include "platform/CursorController.h"

#include <cfloat>
#include <cmath>

CCursorController::CCursorController()
    : m_Stream(nullptr), m_Sensitivity(0.0f), m_AccelerationBase(0.0f), m_Position(0.0f, 0.0f),
      m_ClampRect(0.0f, 0.0f, 0.0f, 0.0f), m_WheelValue(0.0f), m_WheelFactor(0.0f)
{
}

void CCursorController::Init(MouseState* stream, const CVector2& sensitivityAndBase, const CVector4& clamp,
                             float wheelFactor)
{
    m_Stream = stream;
    m_Sensitivity = sensitivityAndBase.x;
    m_AccelerationBase = sensitivityAndBase.y;
    m_ClampRect = clamp;
    m_WheelFactor = wheelFactor;
}

void CCursorController::Update()
{
    CVector2 d = CVector2(float(m_Stream->m_X), float(m_Stream->m_Y)) * m_Sensitivity;
    // Small movements are about doubled, larger ones grow exponentially. A huge movement (a slow frame,
    // a fast mouse) would make the factor infinite and a still axis NaN; the largest float is enough to
    // reach any edge.
    float factor = std::pow(m_AccelerationBase, d.Length());
    if (factor > FLT_MAX)
        factor = FLT_MAX;
    d = d + d * factor;

    m_Position = m_Position + d;
    if (m_Position.x < m_ClampRect.x)
        m_Position.x = m_ClampRect.x;
    if (m_Position.x > m_ClampRect.x + m_ClampRect.z)
        m_Position.x = m_ClampRect.x + m_ClampRect.z;
    if (m_Position.y < m_ClampRect.y)
        m_Position.y = m_ClampRect.y;
    if (m_Position.y > m_ClampRect.y + m_ClampRect.w)
        m_Position.y = m_ClampRect.y + m_ClampRect.w;

    const int32_t wheel = m_Stream->m_Wheel;
    m_Stream->m_Wheel = 0;
    m_WheelValue += float(wheel) * m_WheelFactor;

    m_Stream->m_X = 0;
    m_Stream->m_Y = 0;
    m_Stream->m_Wheel = 0;
}
