// The records of a level file in the order of the file, through the game's own record functions.
#pragma once
#include <cstdint>
#include <iterator>
#include <vector>

#include "foundation/Serializer.h"
#include "level/LevelFile.h"
#include "level/Shape.h"

namespace testsupport {

// A level as play's reader leaves it: the shapes by value, as the level object keeps them.
struct PlayLevel {
    CLevelHeader header {};
    UtlVector<CShape> shapes;
    std::vector<CPropRecord> props;
    std::vector<CLevelObject> objects;
    ~PlayLevel() { ClearShapes(shapes); }
};

// The header, then the shapes (held by pointer), the props and the objects, each list after its count.
template <class ShapePointers>
void WriteLevelRecords(CSerializer& s, const CLevelHeader& header, const ShapePointers& shapes,
                       const std::vector<CPropRecord>& props, const std::vector<CLevelObject>& objects)
{
    WriteLevelHeader(s, header);
    WriteRecordCount(s, uint32_t(std::size(shapes)));
    for (const auto& shape : shapes)
        WriteShapeRecord(s, *shape);
    WriteRecordCount(s, uint32_t(props.size()));
    for (const CPropRecord& prop : props)
        WritePropRecord(s, prop.m_MeshName.c_str(), prop.m_Position, prop.m_Rotation);
    WriteRecordCount(s, uint32_t(objects.size()));
    for (const CLevelObject& object : objects)
        WriteLevelObject(s, object);
}

// The prop and object records that follow the shapes, each list after its count.
inline void ReadPropAndObjectRecords(CSerializer& s, std::vector<CPropRecord>& props, std::vector<CLevelObject>& objects)
{
    const uint32_t propCount = ReadPropCount(s);
    for (uint32_t i = 0; i < propCount; ++i)
        ReadPropRecord(s, props.emplace_back());
    const uint32_t objectCount = ReadObjectCount(s);
    for (uint32_t i = 0; i < objectCount; ++i)
        objects.push_back(ReadLevelObject(s));
}

} // namespace testsupport
