// The sound players of the built library data/audio.so, loaded as the module loads it.
#include "app/core/platform/audio_module.h"

#include <gtest/gtest.h>

#include <qcorotask.h>
#include <QStringList>

#include "app/core/services/audio_service.h"

namespace orv {
namespace {

TEST(AudioModule, PlayersOfTheBuiltLibraryPlayTheModulesSounds) {
  QStringList errors;
  const AudioPlayerFactory players = moduleAudioPlayers(QStringLiteral(ORV_AUDIO_LIBRARY_PATH),
                                                        [&](const QString& e) { errors << e; });
  std::unique_ptr<AudioPlayer> player = players(QStringLiteral("test_player"));
  // Given before the library has loaded: handed on to its player.
  player->setVolume(0.0);
  player->setPlayerMode(AudioPlayer::PlayerMode::LowLatency);
  player->setReleaseMode(AudioPlayer::ReleaseMode::Loop);
  EXPECT_EQ(player->playerId(), QStringLiteral("test_player"));
  EXPECT_TRUE(QCoro::waitFor(player->play(QString::fromLatin1(AudioService::kEntryAsset))));
  EXPECT_FALSE(QCoro::waitFor(player->play(QStringLiteral("audio/none.wav"))));
  // A second player of the same library, made once it is loaded.
  std::unique_ptr<AudioPlayer> second = players(QStringLiteral("second"));
  second->setVolume(0.0);
  EXPECT_TRUE(QCoro::waitFor(second->play(QString::fromLatin1(AudioService::kSirenFallbackAsset))));
  QCoro::waitFor(player->stop());
  QCoro::waitFor(second->stop());
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST(AudioModule, AStopDuringTheLoadEndsThePlay) {
  const AudioPlayerFactory players = moduleAudioPlayers(QStringLiteral(ORV_AUDIO_LIBRARY_PATH));
  std::unique_ptr<AudioPlayer> player = players(QStringLiteral("test_player"));
  player->setVolume(0.0);
  QCoro::Task<bool> playing = player->play(QString::fromLatin1(AudioService::kEntryAsset));
  QCoro::waitFor(player->stop());
  EXPECT_FALSE(QCoro::waitFor(std::move(playing)));
}

// A PC whose library is missing or is not ours: no sound plays, and the reason is told once
// however many players and sounds ask.
TEST(AudioModule, ALibraryThatCannotBeUsedPlaysNothingAndIsReportedOnce) {
  for (const QString& path : {QStringLiteral("/nonexistent/data/audio.so"),
                              // a real library without the player's function
                              QStringLiteral("libz.so.1")}) {
    QStringList errors;
    const AudioPlayerFactory players =
        moduleAudioPlayers(path, [&](const QString& e) { errors << e; });
    std::unique_ptr<AudioPlayer> siren = players(QStringLiteral("siren"));
    std::unique_ptr<AudioPlayer> effects = players(QStringLiteral("effects"));
    EXPECT_FALSE(QCoro::waitFor(siren->play(QString::fromLatin1(AudioService::kAlertAsset))));
    EXPECT_FALSE(QCoro::waitFor(effects->play(QString::fromLatin1(AudioService::kEntryAsset))));
    EXPECT_FALSE(QCoro::waitFor(siren->play(QString::fromLatin1(AudioService::kAlertAsset))));
    QCoro::waitFor(siren->stop());
    ASSERT_EQ(errors.size(), 1) << path.toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("audio library not loaded")))
        << errors[0].toStdString();
  }
}

// The players may go before the load they started has finished.
TEST(AudioModule, APlayerGoneDuringTheLoadIsNotResumed) {
  const AudioPlayerFactory players = moduleAudioPlayers(QStringLiteral(ORV_AUDIO_LIBRARY_PATH));
  auto player = players(QStringLiteral("test_player"));
  QCoro::Task<bool> playing = player->play(QString::fromLatin1(AudioService::kEntryAsset));
  player.reset();
  EXPECT_FALSE(QCoro::waitFor(std::move(playing)));
}

}  // namespace
}  // namespace orv
