// A sound file (.wav effects, .mp3 music; the sound layer tells them apart by their content) through
// CMediaPlayer: the filter graph's RenderFile decodes it from a file, then it is played and stopped.
#include "FuzzSupport.h"

#include "MediaPlayer.h"
#include "sound/Com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        fuzzsupport::EnterWorkingFolder();
        host::CoInitialize(nullptr);
        return true;
    }();
    (void)ready;
    fuzzsupport::WriteFile("data/fuzz.snd", data, size);
    CMediaPlayer player;
    fuzzsupport::Loads([&] {
        player.Load(u"data/fuzz.snd");
        player.PlayFromStart();
        player.LoopIfEnded();
        player.Pause();
    });
    player.Close();
    return 0;
}
