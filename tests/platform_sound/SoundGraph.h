// For the tests of the sound layer: a filter graph with its three interfaces, rendering one file, and the
// fixture the tests of the layer share.
#pragma once
#include <string>

#include "host/sound/AudioMixer.h"
#include "host/sound/DirectShow.h"
#include "SoundFiles.h"
#include "TestSupport.h"

namespace soundfiles {

// COM initialised on the dummy audio driver, and a temporary folder for the test's files.
class ComTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kDummyAudio);
        host::CoInitialize(nullptr);
    }
    void TearDown() override { host::CoUninitialize(); }

    testsupport::TempDir dir;
};

struct Graph {
    host::IGraphBuilder* builder = nullptr;
    host::IMediaControl* control = nullptr;
    host::IMediaSeeking* seeking = nullptr;
    host::HRESULT rendered = host::E_FAIL;

    explicit Graph(const std::string& path)
    {
        EXPECT_EQ(host::CoCreateInstance(host::CLSID_FilterGraph, nullptr, host::CLSCTX_INPROC_SERVER,
                                         host::IID_IGraphBuilder, reinterpret_cast<void**>(&builder)),
                  host::S_OK);
        builder->QueryInterface(host::IID_IMediaControl, reinterpret_cast<void**>(&control));
        builder->QueryInterface(host::IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
        const std::u16string wide(path.begin(), path.end());
        rendered = builder->RenderFile(wide.c_str(), nullptr);
    }
    ~Graph()
    {
        seeking->Release();
        control->Release();
        builder->Release();
    }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    host::LONGLONG Current()
    {
        host::LONGLONG current = -1, stop = -1;
        EXPECT_EQ(seeking->GetPositions(&current, &stop), host::S_OK);
        return current;
    }
    host::LONGLONG Stop()
    {
        host::LONGLONG stop = -1;
        EXPECT_EQ(seeking->GetPositions(nullptr, &stop), host::S_OK);
        return stop;
    }
    void Seek(host::LONGLONG to)
    {
        EXPECT_EQ(seeking->SetPositions(&to, host::AM_SEEKING_AbsolutePositioning, nullptr,
                                        host::AM_SEEKING_NoPositioning),
                  host::S_OK);
    }
};

} // namespace soundfiles
