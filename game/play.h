// One game against the computer: the bet, the rounds of three cards each with the bonus card,
// the computer's turn and the settling of every round.
#pragma once

#include "game/state.h"

namespace game {

// One game: the bet, the rounds until the game's rounds are played, then the champion check.
void PlayGame(Game& game);
// The steps of a game, named for the round loop and for tests.
// Asks for the game's bet; false when the caller has no points to bet (the game then ends).
bool EnterBet(Game& game);
// Asks for a new bet; a caller without points keeps the old one.
void ChangeBet(Game& game);
// Turns the caller's card in slot 1 to 3; a slot already face up is left alone.
void TurnCallerCard(Game& game, int slot);
// The computer turns its three cards, in random order.
void ComputerTurn(Game& game);
// Offers the bonus card for its cost; a yes turns it and puts its value in place of a digit.
void OfferBonusCard(Game& game);
// Compares the two numbers, pays or takes the bet and moves on to the next round.
void SettleRound(Game& game);

}  // namespace game
