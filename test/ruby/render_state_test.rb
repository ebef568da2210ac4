# The render state as the front end moves it (block_updates,
# update_and_restart) and the engine calls each move makes. One walk through
# the states, in order, from the state start-up leaves.
require_relative 'support/render_scene_helpers'

class RenderStateTest < Minitest::Test
  include RenderScene

  # [what the front end does, engine calls, block_updates? afterwards]
  WALK = [
    ['block_updates(true) while stopped', -> { VorluxExt.block_updates(true) }, [], true],
    ['block_updates(1) counts as false', -> { VorluxExt.block_updates(1) }, ['restartRendering'], false],
    ['block_updates(false) while running', -> { VorluxExt.block_updates(false) }, [], false],
    ['block_updates(true) while running', -> { VorluxExt.block_updates(true) }, ['pauseRendering'], true],
    ['block_updates(true) while paused', -> { VorluxExt.block_updates(true) }, [], true],
    ["block_updates('true') counts as false", -> { VorluxExt.block_updates('true') }, ['continueRendering'], false],
    ['block_updates(true) again', -> { VorluxExt.block_updates(true) }, ['pauseRendering'], true],
    ['update_and_restart while paused', -> { VorluxExt.update_and_restart },
     %w[setRenderTargetNode update continueRendering], false],
    ['update_and_restart while running', -> { VorluxExt.update_and_restart }, %w[setRenderTargetNode update], false],
    ['block_updates(nil) while running', -> { VorluxExt.block_updates(nil) }, [], false],
  ].freeze

  def test_start_up_stops_once_and_each_move_makes_its_one_engine_call
    # Start-up asked for Stopped while the recorded state was Running.
    assert_equal 1, P.render_calls.count('stopRendering'), P.render_calls.inspect
    assert_equal true, VorluxExt.block_updates?
    assert_equal ApiState::STOPPED, P.render_state

    WALK.each do |what, action, calls, blocked|
      made = render_calls_during { assert_equal true, action.call, what }
      assert_equal calls, made, what
      assert_equal blocked, VorluxExt.block_updates?, what
    end
    assert_equal ApiState::RUNNING, P.render_state
  end

  # The engine's own numbering of its render state (probe render_state).
  module ApiState
    STOPPED = 0
    RUNNING = 1
  end
end
