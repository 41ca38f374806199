#ifndef LINKPARSER_BENCH_CHATCORPUS_H
#define LINKPARSER_BENCH_CHATCORPUS_H

#include <string_view>

// Lines a player types while ending a relationship over chat with a partner who
// will not let go: greetings, reasons, insults, pleading, questions, typos and
// one-word answers, written the way chat is written.
// clang-format off
inline constexpr std::string_view kChatCorpus[] = {
    // greetings and openings
    "hi", "hey", "hello", "hey orvel", "hi orvel", "hey you", "hi there", "yo", "heya",
    "good morning", "morning", "hey, got a minute?", "hi :)", "hey :(", "hello?", "u there?",
    "are you there", "can we talk?", "we need to talk", "i need to tell you something",
    "there's something i have to say", "listen", "ok so", "um hi", "hey it's me",
    // breaking up
    "i want to break up", "i'm breaking up with you", "it's over", "we're done",
    "i think we should break up", "i don't want to be with you anymore", "this isn't working",
    "this is not working out", "i want out", "i'm leaving you", "i'm done with this",
    "we should see other people", "i think we need a break", "i need some space",
    "i need time apart", "i'm dumping you", "i want to dump you", "it's not you, it's me",
    "it's over between us", "i'm ending this", "goodbye orvel", "i can't do this anymore",
    "we are through", "i don't love you anymore", "i never loved you", "i'm not in love with you",
    "i met someone else", "i found someone else", "there is someone else", "i've been seeing someone",
    "we want different things", "we've grown apart", "i just don't feel it anymore",
    "i'm sorry but it's over", "please accept it, it's over", "my mind is made up",
    "i've made my decision", "don't make this harder", "this is goodbye",
    // reasons
    "you're boring", "you are so boring", "you're lazy", "you never do anything",
    "you don't have a job", "you still live with your mom", "you're always at home",
    "you never listen to me", "you're too jealous", "you're jealous of everyone",
    "you're mean to me", "you are cruel", "you always fight with me", "you never help me",
    "you don't care about me", "you only think about yourself", "you're unemployed",
    "get a job", "you sit around all day", "you play games all day", "you never go out",
    "we never go anywhere", "we fight all the time", "you yell at me", "you don't respect me",
    "you lie to me", "you lied about your job", "you're always late", "you forgot my birthday",
    "your mom hates me", "you spend all my money", "you never pay for anything",
    "because you're lazy", "because you are boring", "because i don't love you",
    "because of your mom", "cause ur boring", "bc you never listen",
    // insults
    "you're an idiot", "you idiot", "idiot", "loser", "you're a loser", "you're pathetic",
    "you are stupid", "shut up", "shut up already", "you're so annoying", "you jerk",
    "you're ugly", "i hate you", "i hate you so much", "you disgust me", "you're a moron",
    "what a loser", "you're worthless", "go away", "leave me alone", "get lost",
    // pleading and softening
    "please understand", "please don't make this hard", "please just accept it",
    "i'm sorry", "i'm so sorry", "sorry", "i didn't mean to hurt you", "i still care about you",
    "i care about you but it's over", "you'll find someone better", "you deserve better",
    "we can still be friends", "let's stay friends", "please don't cry", "don't be sad",
    "it's for the best", "trust me, it's better this way", "i hope you understand",
    "i really am sorry", "forgive me", "i'll always remember us",
    // questions
    "why?", "what?", "how are you?", "what do you mean?", "are you ok?", "are you serious?",
    "why are you doing this?", "what's wrong with you?", "do you understand?",
    "can't you see it's over?", "what do you want from me?", "why won't you listen?",
    "do you love me?", "did you hear me?", "what did i do?", "is that all?", "really?",
    "are you crying?", "why can't you accept it?", "what are you talking about?",
    "how many times do i have to say it?", "what else do you want?", "who cares?",
    "do you get it now?", "why do you care?", "where are you going?",
    // typos and chat spelling
    "i dont love you", "im leaving", "its over", "u r boring", "ur so lazy", "i hate u",
    "we r done", "i wnat to break up", "im breakin up with u", "its not u its me",
    "ur mom is annoying", "get a jbo", "y r u like this", "srry", "plz understand",
    "dont call me", "i cant do this", "wat", "whatevr", "ok bye", "thx for everything",
    "u never listen", "i dont care", "its ovr", "we're dun",
    // one-word and short answers
    "yes", "no", "yeah", "nope", "ok", "okay", "fine", "maybe", "whatever", "sure", "nah",
    "yep", "bye", "goodbye", "lol", "haha", "hmm", "ugh", "omg", "seriously", "exactly",
    "true", "false", "never", "always", "k", "no way", "not really", "of course", "i know",
    "me too", "same", "stop", "enough", "done", ":)", ":(", "...", "?", "!!!",
    // longer and messier lines
    "look, i've thought about this a lot and i really think we should break up",
    "i'm sorry orvel but i don't love you anymore and i want to see other people",
    "you never listen to me and you're always at home with your mom, i'm done",
    "it's not that you're a bad person, i just don't feel the same way anymore",
    "i have been unhappy for months and i can't pretend any longer",
    "stop crying and listen to me, it's over",
    "omg you are so boring lol",
    "i hate you lol",
    "no no no, you don't get it, i'm leaving you",
    "i want to break up because you're lazy and you don't have a job",
    "we had some good times but it's time to move on",
    "please don't make this harder than it already is",
    "i'm not coming back, ever",
    "i told you already, we're through!!",
    "why do you keep asking me that?? i said it's over",
    "you're sweet but i need someone who has a job",
    "i don't want to fight, i just want to end this",
    "honestly? i'm bored of you",
    "sorry babe its over",
    "you'll be fine without me",
};
// clang-format on

#endif
