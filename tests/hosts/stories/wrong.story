# He greets back, not insulted.
> hello
  fires insult-o-meter:insult
  within 2: says "hello"
  rule what-were-you-saying
