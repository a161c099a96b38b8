// Copies the mouse device's state of each frame into several streams, one per consumer.
#pragma once
#include <cstdint>

#include "platform/Mouse.h"

class CMouseManager {
public:
    CMouseManager(uint32_t streamCount, CMouseDevice* source);
    ~CMouseManager();
    CMouseManager(const CMouseManager&) = delete;
    CMouseManager& operator=(const CMouseManager&) = delete;

    MouseState* GetStream(uint32_t num);
    // Movement is added to every stream, buttons and wheel are copied; the device's movement and wheel
    // are then reset.
    void Update();

private:
    CMouseDevice* m_Source; // not owned
    uint32_t m_StreamCount;
    MouseState* m_Streams;
};
