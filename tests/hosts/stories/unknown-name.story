> hello
  fires greeting:p-greetd
