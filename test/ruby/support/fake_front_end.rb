# A small stand-in of the plug-in's Ruby front end: the module and the class
# methods the native side calls back into. Each call is recorded so tests
# can check what reached the front end and with which arguments.
module VorluxPlugin
  module FakeCalls
    @calls = []
    @answers = {}
    class << self
      attr_reader :calls, :answers

      def record(name, *args)
        @calls << [name, *args]
        answer = @answers[name]
        answer.respond_to?(:call) ? answer.call(*args) : answer
      end

      def reset
        @calls.clear
        @answers.clear
      end
    end
  end

  module Observers
    class SceneObserver
      def self.embed_model_in_skp
        FakeCalls.record(:embed_model_in_skp)
      end
    end
  end

  class Settings
    def self.update_environment(values)
      FakeCalls.record(:update_environment, values)
    end
  end
end
