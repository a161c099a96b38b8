// Linked into every test and benchmark: the recording backend is their default device (a program's
// default is the OpenGL backend). Tests of the OpenGL backend select it themselves. Programs that do
// not link the device interface at all leave the weak reference unresolved and nothing is selected.
namespace host {
void UseRecordingBackendByDefault(bool on) __attribute__((weak));
}

namespace {

struct RecordingBackendDefault {
    RecordingBackendDefault()
    {
        if (&host::UseRecordingBackendByDefault)
            host::UseRecordingBackendByDefault(true);
    }
} g_RecordingBackendDefault;

} // namespace
