/*
 * Fans one device state out to an array of streams that the manager owns. Update never zeroes a
 * stream's movement, so it sums up across calls until whoever holds the pointer from GetStream
 * resets it.
 */
#include "platform/MouseManager.h"

#include "foundation/Assert.h"

CMouseManager::CMouseManager(uint32_t streamCount, CMouseDevice* source)
    : m_Source(source), m_StreamCount(streamCount), m_Streams(new MouseState[streamCount])
{
}

CMouseManager::~CMouseManager() { delete[] m_Streams; }

MouseState* CMouseManager::GetStream(uint32_t num)
{
    TARVIK_ASSERT(num < m_StreamCount);
    return &m_Streams[num];
}

void CMouseManager::Update()
{
    MouseState* device = m_Source->GetState();
    for (uint32_t i = 0; i < m_StreamCount; ++i) {
        MouseState& stream = m_Streams[i];
        stream.m_X += device->m_X;
        stream.m_Y += device->m_Y;
        for (int b = 0; b < 3; ++b)
            stream.m_Button[b] = device->m_Button[b];
        stream.m_Wheel = device->m_Wheel;
    }
    // Reset only after the loop, since each stream reads the same device values.
    device->m_X = 0;
    device->m_Y = 0;
    device->m_Wheel = 0;
}
