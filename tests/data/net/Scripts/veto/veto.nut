// A game mode that keeps the word "secret" out of chat and action lines:
// its handlers return 0 for such a text and let every other text through.
function onPlayerChat(player, text) {
  if (text.find("secret") != null) return 0;
  return 1;
}
function onPlayerAction(player, text) {
  if (text.find("secret") != null) return 0;
  return 1;
}
