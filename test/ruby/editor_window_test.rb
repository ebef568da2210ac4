# The engine window as the front end drives it through VorluxExt: opening
# with its layout and sandbox, hiding, the user's close calling back into
# the front end, the layout methods and the scene reset.
require_relative 'support/render_scene_helpers'

class EditorWindowTest < Minitest::Test
  include RenderScene

  RUNNING = 1 # the engine's numbering (probe render_state)
  STOPPED = 0
  BUILT_IN_SIZE = 1695

  # A two-pane layout whose first pane is a node graph editor.
  OTHER_LAYOUT = VorluxTest.dedent(<<-XML).freeze
    <?xml version ="1.0" encoding="utf-8"?>
    <workspace>
     <vorluxVersion>3060101</vorluxVersion>
     <layoutGrid>
      <gridType>3</gridType>
      <isHorizontal>false</isHorizontal>
      <children>
       <child>
        <relativeSize>0.5</relativeSize>
        <childData>
         <gridType>1</gridType>
         <workPane>
          <pluginId>80</pluginId>
          <toolbarPlacement>4</toolbarPlacement>
          <toolbarItems>69 </toolbarItems>
         </workPane>
        </childData>
       </child>
       <child>
        <relativeSize>0.5</relativeSize>
        <childData>
         <gridType>1</gridType>
         <workPane>
          <pluginId>78</pluginId>
          <toolbarPlacement>1</toolbarPlacement>
          <toolbarItems>48 </toolbarItems>
         </workPane>
        </childData>
       </child>
      </children>
     </layoutGrid>
     <undockedPanes/>
    </workspace>
  XML

  def teardown
    VorluxPlugin::FakeCalls.reset
    # Leave the window closed by the user for the next test.
    P.close_window if P.window_visible?
    VorluxPlugin::FakeCalls.reset
  end

  def sandbox
    P.window_default_graph
  end

  def embed_calls
    VorluxPlugin::FakeCalls.calls.count { |name, *| name == :embed_model_in_skp }
  end

  def test_the_window_opens_hides_and_closes_as_the_user_does
    # Without a window the layout text waits for the next opening.
    assert_equal false, VorluxExt.check_window?
    assert_equal '', VorluxExt.get_layout_xml
    assert_equal true, VorluxExt.set_layout_xml(OTHER_LAYOUT)
    assert_equal '', VorluxExt.get_layout_xml

    assert_equal true, VorluxExt.show_window(0)
    assert_equal true, VorluxExt.check_window?
    assert_equal true, P.window_visible?
    # The first opening of the process made it; later ones keep it.
    created = VorluxTest.debug_messages.count('Creating sandbox')
    assert_equal 1, created
    assert_equal OTHER_LAYOUT, VorluxExt.get_layout_xml
    assert_equal 'Vorlux Sandbox', P.describe(sandbox)['name']
    assert_equal [sandbox], P.editors.map { |editor| editor['graph'] }
    assert_equal RUNNING, P.render_state

    # Shown again while visible, or while hidden but still held: no new sandbox.
    first = sandbox
    assert_equal true, VorluxExt.show_window(nil)
    assert_equal true, P.hide_window
    assert_equal true, VorluxExt.show_window(0)
    assert_equal true, P.window_visible?
    assert_equal first, sandbox
    assert_equal created, VorluxTest.debug_messages.count('Creating sandbox')

    # The user closes it: the front end is asked to embed the model, once.
    VorluxPlugin::FakeCalls.reset
    assert_equal true, P.close_window
    assert_equal 1, embed_calls
    assert_equal false, VorluxExt.check_window?
    assert_equal STOPPED, P.render_state
    assert_equal '', VorluxExt.get_layout_xml
    assert_equal false, P.destroyed?(first)

    # An empty layout means the built-in one at the next opening.
    assert_equal true, VorluxExt.set_layout_xml('')
    assert_equal true, VorluxExt.show_window(0)
    layout = VorluxExt.get_layout_xml
    assert_equal BUILT_IN_SIZE, layout.bytesize
    assert layout.start_with?(%(<?xml version ="1.0" encoding="utf-8"?>\n<workspace>\n)), layout
    assert_equal first, sandbox, 'no material to move: the sandbox is kept'
  end

  def test_a_window_hidden_without_the_close_is_forgotten_and_reopened_in_full
    VorluxExt.show_window(0)
    assert_equal true, P.hide_window
    assert_equal false, VorluxExt.check_window?
    assert_equal '', VorluxExt.get_layout_xml
    assert_equal 0, embed_calls
    VorluxExt.show_window(0)
    assert_equal true, VorluxExt.check_window?
    assert_equal RUNNING, P.render_state
  end

  def test_a_front_end_that_raises_on_close_reaches_the_debug_log_only
    VorluxExt.show_window(0)
    VorluxPlugin::FakeCalls.answers[:embed_model_in_skp] = ->(*) { raise ArgumentError, 'embed failed' }
    lines = VorluxTest.debug_messages.size
    assert_equal true, P.close_window
    assert_equal 1, embed_calls
    assert_equal false, VorluxExt.check_window?
    assert_equal STOPPED, P.render_state
    assert VorluxTest.debug_messages.drop(lines).any? { |line| line.include?('ArgumentError') },
           VorluxTest.debug_messages.drop(lines).inspect
    # The plug-in goes on working.
    assert_equal true, VorluxExt.show_window(0)
    assert_equal true, VorluxExt.check_window?
  end

  def test_reset_keeps_a_fresh_render_target_and_empties_the_sandbox
    VorluxExt.show_window(0)
    box = sandbox
    assert_equal true, VorluxExt.reset_scene
    assert_equal 'Default View', P.describe(target)['name']
    assert_equal [], P.owned_items(box)
    assert_equal [target, box].sort, P.owned_items(P.root).sort
    assert_equal true, VorluxExt.check_window?
  end

  # A layout from the model with a size that is no size is refused as a
  # whole: the window keeps the layout it shows, and the error is logged.
  def test_a_layout_with_a_non_finite_or_negative_size_is_refused
    VorluxExt.show_window(0)
    assert_equal true, VorluxExt.set_layout_xml(OTHER_LAYOUT)
    %w[inf -inf nan -0.5 1e400].each do |size|
      bad = OTHER_LAYOUT.sub('<relativeSize>0.5</relativeSize>', "<relativeSize>#{size}</relativeSize>")
      errors = errors_during { assert_equal true, VorluxExt.set_layout_xml(bad), size }
      assert_equal OTHER_LAYOUT, VorluxExt.get_layout_xml, size
      assert(errors.any? { |line| line.include?('the layout was not accepted') }, "#{size}: #{errors.inspect}")
      assert_equal 1, P.editors.size, "#{size}: the one editor of the layout shown"
    end
  end

  # Stray text in a pane comes back from get/set the same every time.
  def test_stray_text_in_a_pane_round_trips_unchanged
    VorluxExt.show_window(0)
    stray = OTHER_LAYOUT.sub('<pluginId>78</pluginId>', "a note\n          <pluginId>78</pluginId>")
    assert_equal true, VorluxExt.set_layout_xml(stray)
    first = VorluxExt.get_layout_xml
    assert_includes first, 'a note'
    3.times do
      assert_equal true, VorluxExt.set_layout_xml(VorluxExt.get_layout_xml)
      assert_equal first, VorluxExt.get_layout_xml
    end
  end
end
