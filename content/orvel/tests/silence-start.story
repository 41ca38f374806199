# The player says nothing at all: he greets, then waits.
silent 12
  fires greeting:a-should-greet
  not outcome success
