// A sound file (.wav effects, .mp3 music; the sound layer tells them apart by their content) through
// CMediaPlayer: the filter graph's RenderFile decodes it from a file, then it is played and stopped.
#include "FuzzSupport.h"

#include "host/sound/Com.h"
#include "platform/MediaPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A player that holds the sound output open over the whole run, as the game's music does: without
    // it every input would open and close the output.
    static CMediaPlayer* keeper = [] {
        fuzzsupport::EnterWorkingFolder();
        host::CoInitialize(nullptr);
        auto* player = new CMediaPlayer();
        player->Load(u"data/web.wav");
        return player;
    }();
    (void)keeper;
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
